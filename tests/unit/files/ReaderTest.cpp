/*
 * Loads configuration and GSM-destination files, as text and from disk, and compares the global
 * transmit buffers, the current model and the GPRS texts with what the file should give. The
 * tables of cases first bring that shared state to a known point, then load, then look at the
 * buffers byte by byte or through the model's getters. Successful loads are checked for the values
 * they set and for what they must leave alone. Refused loads are checked by a snapshot of the
 * state taken just before the load. Files that could block or exhaust the process are loaded in a
 * forked child.
 */
#include "FilesFixture.h"

#include <functional>
#include <sys/stat.h>

#include "ChildProcess.h"

#include "DevCNC1.h"
#include "DevPPK5.h"
#include "DevZK1.h"
#include "MyConst.h"

namespace {

// The helpers are static, so the lambdas in the case tables can call them without capturing
// anything.
class ReaderTest : public FilesTest {
protected:
    // The configuration image a model's defaults give.
    static std::vector<uint8_t> DefaultImage(int Code)
    {
        // UseModel works on the global buffer and the current model, so both are saved here and
        // put back below. A check can then write EXPECT_EQ(Image(), DefaultImage(...)) although
        // the order in which the two arguments are evaluated is not fixed.
        const auto saved = std::vector<uint8_t>(ConfigTxBuffer, ConfigTxBuffer + BufferSize);
        const auto keep = CurrentDevice.get();
        UseModel(Code);
        std::vector<uint8_t> img(ConfigTxBuffer, ConfigTxBuffer + BufferSize);
        std::copy(saved.begin(), saved.end(), ConfigTxBuffer);
        CurrentDevice = keep;
        return img;
    }
    static std::vector<uint8_t> Image() { return {ConfigTxBuffer, ConfigTxBuffer + BufferSize}; }
    // An ASCII text as UTF-16LE behind its byte-order mark.
    static std::string Utf16Le(const std::string& Ascii)
    {
        // Each character becomes two bytes, the low one first: '<' gives 3C 00. This holds only
        // for ASCII input, where the high byte is zero.
        std::string out = "\xFF\xFE";
        for (char c : Ascii) {
            out += c;
            out += '\0';
        }
        return out;
    }

    // A GSM state that a load must either replace as the file says or leave alone.
    static void PutGsmState()
    {
        // The number 4660 is 0x1234, so its two bytes differ and neither is zero. The switches are
        // on and the bytes past the used part carry a filler, which makes a stray write or an
        // unwanted reset visible.
        PutBlock2(ExampleBlock2);
        GsmBlock.SetDeviceNum(4660);
        GsmBlock.UseSMS() = 1;
        GsmBlock.UseGPRS() = 1;
        GsmTxLength = 21;
        std::fill(GsmTxBuffer + 21, GsmTxBuffer + GsmTxBufferSize, 0x5A);
        SMS_WriteEntries({{2, 3, {0x10, 0x32, 0x54, 0x76, 0x98, 0xFF, 0xFF, 0xFF}}});
        // The one entry takes bytes 4 to 13, and byte 14 is the zero that ends the list. The
        // filler therefore starts at 15; from 14 on it would read as a second entry.
        std::fill(SmsTxBuffer + 15, SmsTxBuffer + SmsTxBufferSize, 0x6B);
        GprsFields().SetGprsTexts({"apn.one", "u1", "p1", "apn.two", "u2", "p2"});
        // The block is built from the texts just set, so that fields and block agree before a
        // load.
        GPRS_UpdateTX_Buffer(GprsFields().GprsTexts());
    }

    static std::string Zone8(int Id, int Part, int Type, int Rearm, int CID, int In, int Out, int Fire)
    {
        // The order of the attributes matters, because the loader takes a zone's values by
        // position and not by name. A new attribute in the middle would shift those after it.
        return "<zone ID=\"" + std::to_string(Id) + "\" PartID=\"" + std::to_string(Part) + "\" tactics=\"" +
               std::to_string(Type) + "\" rearm=\"" + std::to_string(Rearm) + "\" CID=\"" + std::to_string(CID) +
               "\" TimeIn=\"" + std::to_string(In) + "\" TimeOut=\"" + std::to_string(Out) + "\" FireReCheck=\"" +
               std::to_string(Fire) + "\"/>";
    }
    // A concentrator file whose configQTM holds the given CFG content.
    static std::string CncGsm(const std::string& Cfg, const std::string& CfgAttrs = "DeviceNum=\"1\"")
    {
        // The content and the attributes go in as they are, with no escaping, so a case can pass
        // broken markup or leave DeviceNum out.
        return CfgDoc("<device ID=\"3\"><configQTM><CFG " + CfgAttrs + ">" + Cfg + "</CFG></configQTM></device>");
    }
    static std::string Sms(int Part, int Type, const std::string& Pdu)
    {
        // The pdu must stay the third attribute, since that is the position it is read from.
        return "<SMS PartID=\"" + std::to_string(Part) + "\" cfg=\"" + std::to_string(Type) + "\" pdu=\"" + Pdu + "\"/>";
    }
};

// One load and what it should leave. Code is the expected result of LoadDeviceText, a model code
// or cfgLoadFailed, and Check may be empty when that result says enough.
struct TReaderCase {
    const char* Name;
    std::function<void()> Before; // may be empty
    std::string Xml;
    uint8_t Code;
    std::function<void()> Check;
};

TEST_F(ReaderTest, CasesOfTheConfigurationFile)
{
    const std::string pdu = "10325476980FFFFF";
    const std::string longText(40, '7');
    std::string nineSms, commentAndEight;
    for (int j = 1; j <= 9; ++j)
        nineSms += Sms(j, 1, pdu);
    // The comment counts as one of the first eight children, so only the SMS elements for
    // partitions 1 to 7 are reached and the eighth is dropped.
    commentAndEight = "<!-- a comment takes a place -->";
    for (int j = 1; j <= 8; ++j)
        commentAndEight += Sms(j, 2, pdu);
    std::string fiveLong;
    // Each destination takes 32 bytes: a length byte, the trySIMProt byte and 30 characters. Each
    // has its own digit, so a record in the wrong place shows.
    for (int k = 1; k <= 5; ++k)
        fiveLong += "<Dest" + std::to_string(k) + " trySIMProt=\"" + std::to_string(32 + k) + "\" PhOrHst=\"" +
                    std::string(30, static_cast<char>('0' + k)) + "\"/>";

    const TReaderCase cases[] = {
        {"ID 257 opens as model 1", {}, CfgDoc("<device ID=\"257\" name=\"x\"/>"), devPPKP,
         [] {
             // The low 8 bits of 257 (0x101) are 1, which is the model's code.
             EXPECT_EQ(CurrentDevice->DevType, devPPKP);
             EXPECT_EQ(Image(), DefaultImage(devPPKP));
         }},
        {"models 2 and 4 share a name; the ID tells them apart", {},
         CfgDoc("<device ID=\"4\" name=\"Кирн-ЗТ-4Н\"/>"), devPPKNA, [] { EXPECT_EQ(CurrentDevice->DevType, devPPKNA); }},
        {"a root of another name", {}, CfgDoc("<device ID=\"3\"/>", "FileID=\"8\"", "settings"), devCNC1, {}},
        {"a DOCTYPE that names the root and declares nothing", {},
         "<!DOCTYPE config><config FileID=\"8\"><device ID=\"3\"/></config>", devCNC1, {}},
        // A file an editor has re-encoded is still read, and decoded as it declares.
        {"UTF-16 with a byte-order mark", {}, Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><config FileID=\"8\">"
                                                      "<device ID=\"3\"><rele AlarmFire=\"7\"/></device></config>"),
         devCNC1, [] { EXPECT_EQ(CurrentDevice->GetParam(prmRele), 7); }},
        {"Windows-1251 as declared", {},
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><config FileID=\"8\"><device ID=\"3\" name=\"\xCA\xE8\">"
         "<rele AlarmFire=\"9\"/></device></config>",
         devCNC1, [] { EXPECT_EQ(CurrentDevice->GetParam(prmRele), 9); }},
        {"blanks after the root", {}, CfgDoc("<device ID=\"3\"/>") + "\r\n" + std::string(300, ' '), devCNC1, {}},
        {"FileID by name, in any case and place", {}, CfgDoc("<device ID=\"3\"/>", "fileid=\"+8\" version=\"7\""), devCNC1, {}},
        {"Zone is no zone", {},
         CfgDoc("<device ID=\"1\"><loops>" + ("<Z" + Zone8(1, 3, 2, 64, 9, 9, 9, 128).substr(2)) + "</loops></device>"),
         devPPKP, [] { EXPECT_EQ(Image(), DefaultImage(devPPKP)); }},
        {"zone ID 9 is skipped", {},
         CfgDoc("<device ID=\"2\"><loops>" + Zone8(9, 3, 2, 64, 9, 9, 9, 128) + "</loops></device>"), devPPKN,
         [] { EXPECT_EQ(Image(), DefaultImage(devPPKN)); }},
        {"zones in any order, the later of two wins", {},
         CfgDoc("<device ID=\"2\"><loops>" + Zone8(8, 2, 1, 0, 11, 12, 13, 0) + Zone8(3, 1, 1, 0, 5, 6, 7, 0) +
                Zone8(3, 4, 2, 0, 21, 22, 23, 0) + "</loops></device>"),
         devPPKN,
         [] {
             // Zone 8 comes before zone 3 in the file, so the zone's ID and not its place decides
             // which loop is written.
             EXPECT_EQ(CurrentDevice->GetShlfCID(8), 11);
             EXPECT_EQ(CurrentDevice->GetShlfDelay(8, false), 12);
             EXPECT_EQ(CurrentDevice->GetShlfDelay(8, true), 13);
             // Both elements name zone 3, and the values 4, 2 and 21 come from the second one.
             EXPECT_EQ(CurrentDevice->GetShlfPart(3), 4);
             EXPECT_EQ(CurrentDevice->GetShlfType(3), 2);
             EXPECT_EQ(CurrentDevice->GetShlfCID(3), 21);
         }},
        {"the fire communicator skips zone 3", {},
         CfgDoc("<device ID=\"6\"><loops><zone ID=\"3\" PartID=\"0\" tactics=\"2\" rearm=\"0\" CID=\"7\"/>"
                "<zone ID=\"2\" PartID=\"0\" tactics=\"2\" rearm=\"0\" CID=\"7\"/></loops></device>"),
         devZK1,
         [] {
             // The loaded image has to be copied first, because the expected one is built in the
             // same global buffer. The whole images are compared, so any trace of zone 3 would
             // show as well.
             const auto loaded = Image();
             const auto img = DefaultImage(devZK1);
             std::copy(img.begin(), img.end(), ConfigTxBuffer); // the defaults with loop 2 as the file says
             auto d = CreateDevice(devZK1);
             d->SetShlfType(2, 2);
             d->SetShlfCID(2, 7);
             EXPECT_EQ(loaded, Image());
         }},
        {"rearm 256 is off, GuardSnd 256 is on", {},
         CfgDoc("<device ID=\"1\"><loops>" + Zone8(1, 1, 1, 256, 1, 0, 0, 512) + Zone8(2, 1, 1, 2, 1, 0, 0, 3) +
                "</loops><GuardSnd On=\"256\"/></device>"),
         devPPKP,
         [] {
             // For zones the low 8 bits decide: 256 and 512 both leave 0 and read as off, while 2
             // and 3 are not zero and switch on the bits 0x40 and 0x80.
             EXPECT_EQ(CurrentDevice->GetShlfRearm(1), 0);
             EXPECT_EQ(CurrentDevice->GetShlfFireReCheck(1), 0);
             EXPECT_EQ(CurrentDevice->GetShlfRearm(2), 0x40);
             EXPECT_EQ(CurrentDevice->GetShlfFireReCheck(2), 0x80);
             // Here the whole number decides: 256 is not zero, so the switch is on although its
             // low byte is 0.
             EXPECT_EQ(CurrentDevice->GetGuardSnd(), 1);
         }},
        {"the re-arm of TPPKNA is the loop's bit", {},
         CfgDoc("<device ID=\"4\"><loops>" + Zone8(3, 1, 1, 1, 1, 0, 0, 0) + "</loops></device>"), devPPKNA,
         [] { EXPECT_EQ(CurrentDevice->GetShlfRearm(3), 4); }},
        {"<rele/> sets both relays to 0", {}, CfgDoc("<device ID=\"2\"><rele/></device>"), devPPKN,
         [] {
             // An attribute that is absent is read as 0; the relay does not keep the model's
             // default.
             EXPECT_EQ(CurrentDevice->GetParam(prmRele), 0);
             EXPECT_EQ(CurrentDevice->GetParam(prmReleCtrl), 0);
         }},
        {"elements found whatever the case of their names, anywhere below device", {},
         CfgDoc("<device ID=\"2\"><group><RELE alarmfire=\"17\" ctrlfail=\"18\"/></group><DEVtx id=\"3\"/>"
                "<LOOPS>" + Zone8(1, 1, 1, 0, 42, 0, 0, 0) + "</LOOPS></device>"),
         devPPKN,
         [] {
             // The relay sits inside a group element and the other names differ in case, yet all
             // three are found.
             EXPECT_EQ(CurrentDevice->GetParam(prmRele), 17);
             EXPECT_EQ(CurrentDevice->GetParam(prmReleCtrl), 18);
             EXPECT_EQ(CurrentDevice->GetParam(prmDevTX), 3);
             EXPECT_EQ(CurrentDevice->GetShlfCID(1), 42);
         }},
        {"attributes are read by position", {},
         CfgDoc("<device ID=\"2\"><loops><zone tactics=\"2\" ID=\"1\" PartID=\"3\" rearm=\"0\" CID=\"5\" TimeIn=\"6\" "
                "TimeOut=\"7\" FireReCheck=\"0\"/></loops></device>"),
         devPPKN,
         [] {
             // The first value, tactics="2", is taken as the zone's ID, the next, ID="1", as the
             // partition, and PartID="3" as the type. The names play no part.
             EXPECT_EQ(CurrentDevice->GetShlfPart(2), 1);
             EXPECT_EQ(CurrentDevice->GetShlfType(2), 3);
             EXPECT_EQ(CurrentDevice->GetShlfCID(2), 5);
             EXPECT_EQ(CurrentDevice->GetShlfDelay(2, false), 6);
             EXPECT_EQ(CurrentDevice->GetShlfDelay(2, true), 7);
         }},
        {"GuardSnd after sysCFG sets bit 6, whatever the file's order", {},
         CfgDoc("<device ID=\"1\"><GuardSnd On=\"1\"/><sysCFG Value=\"0\"/></device>"), devPPKP,
         [] { EXPECT_EQ(CurrentDevice->GetParam(prmSysCFG), 0x40); }},
        {"the five-loop panel ignores PartID and rearm", {},
         CfgDoc("<device ID=\"5\"><loops><zone ID=\"4\" PartID=\"6\" tactics=\"3\" rearm=\"64\" CID=\"9\"/></loops></device>"),
         devPPK5,
         [] {
             EXPECT_EQ(CurrentDevice->GetShlfType(4), 3);
             EXPECT_EQ(CurrentDevice->GetShlfCID(4), 9);
             // Neither PartID 6 nor rearm 64 from the file arrives; the getters answer 1 and 0.
             EXPECT_EQ(CurrentDevice->GetShlfPart(4), 1);
             EXPECT_EQ(CurrentDevice->GetShlfRearm(4), 0);
         }},
        {"numbers are strict 32-bit integers, then their low 8 bits", {},
         CfgDoc("<device ID=\"3\"><expanders mask=\"-1\"/><BVIAlarm mask=\"4294967297\"/><rele AlarmFire=\"1e3\"/>"
                "<buzzer Value=\" 1\"/><OPsCheck mask=\"+261\"/></device>"),
         devCNC1,
         [] {
             auto c = CurrentDevice.as<TCNC1>();
             // -1 has the low byte 0xFF, which is 255. 4294967297 is 2^32 + 1 and does not fit 32
             // bits, so it gives 0 and not the 1 its low byte would give. "1e3" and a leading
             // blank are refused and give 0 too, while +261 is 0x105 and gives 5.
             EXPECT_EQ(c->GetExpMask(), 255);
             EXPECT_EQ(c->GetBVIAlarm(), 0);
             EXPECT_EQ(c->GetParam(prmRele), 0);
             EXPECT_EQ(c->GetUseBuzzer(), 0);
             EXPECT_EQ(c->GetParam(prmOPsCheck), 5);
         }},
        {"a concentrator without configQTM ignores GSM_Control and GSM_TX", PutGsmState,
         CfgDoc("<device ID=\"3\"><GSM_Control mask=\"0\"/><GSM_TX mask=\"1\"/></device>"), devCNC1,
         [] {
             auto c = CurrentDevice.as<TCNC1>();
             // The file's masks are the opposite of these values, so a flag read in spite of the
             // absent configQTM would show here.
             EXPECT_EQ(c->GetTxGSM(), 0);
             EXPECT_EQ(c->GetGSM_ControlEnbl(), 1);
             EXPECT_EQ(c->GetGSM_CIDTX(), 0);
             EXPECT_EQ(GsmBlock.DeviceNum(), 4660);
         }},
        {"a concentrator with configQTM switches GSM on and reads its flags", PutGsmState,
         CfgDoc("<device ID=\"3\"><configQTM><CFG DeviceNum=\"258\"/></configQTM><GSM_Control mask=\"0\"/>"
                "<GSM_TX mask=\"5\"/></device>"),
         devCNC1,
         [] {
             auto c = CurrentDevice.as<TCNC1>();
             EXPECT_EQ(c->GetTxGSM(), 1);
             EXPECT_EQ(c->GetGSM_ControlEnbl(), 0);
             EXPECT_EQ(c->GetGSM_CIDTX(), 1);
             // 258 is 1 * 256 + 2, so the high byte is 1 and comes first.
             EXPECT_EQ(GsmTxBuffer[4], 1);
             EXPECT_EQ(GsmTxBuffer[5], 2);
             // The defaults first: switches off, five absent records; the rest of the block as it was.
             EXPECT_EQ(Bytes(GsmTxBuffer, 6, 7), (std::vector<uint8_t>(7, 0)));
             // Byte 1 still holds 0x15, the same 21 as GsmTxLength, and byte 13 is the first old
             // byte behind the five cleared records. The load replaces fields inside the block and
             // does not set its length anew.
             EXPECT_EQ(GsmTxBuffer[1], 0x15);
             EXPECT_EQ(GsmTxBuffer[13], 0x33);
             EXPECT_EQ(GsmTxLength, 21);
         }},
        {"a CFG without DeviceNum gives 0", {}, CncGsm("", ""), devCNC1, [] { EXPECT_EQ(GsmBlock.DeviceNum(), 0); }},
        {"DeviceNum -1 gives the low bytes of the quotient and the number", {}, CncGsm("", "DeviceNum=\"-1\""), devCNC1,
         [] {
             // The number is split by division and not by a shift: -1 / 256 is 0 in C++, while the
             // low byte of -1 is 0xFF.
             EXPECT_EQ(GsmTxBuffer[4], 0);
             EXPECT_EQ(GsmTxBuffer[5], 0xFF);
         }},
        {"an 8-loop file without the GSM communicator ignores its configQTM", PutGsmState,
         CfgDoc("<device ID=\"2\"><devTX ID=\"1\"/><configQTM><CFG DeviceNum=\"9\"/></configQTM></device>"), devPPKN,
         [] {
             // devTX 1 is not the GSM communicator, so the number 9 in the file must not replace
             // 4660.
             EXPECT_EQ(GsmBlock.DeviceNum(), 4660);
             EXPECT_EQ(GsmBlock.UseSMS(), 1);
         }},
        {"an 8-loop file with the GSM communicator reads its configQTM", PutGsmState,
         CfgDoc("<device ID=\"2\"><devTX ID=\"2\"/><configQTM><CFG DeviceNum=\"9\"/></configQTM></device>"), devPPKN,
         [] {
             EXPECT_EQ(GsmBlock.DeviceNum(), 9);
             // The switches were on before the load. A CFG without SMS or GPRS parts turns them
             // off.
             EXPECT_EQ(GsmBlock.UseSMS(), 0);
             EXPECT_EQ(GsmBlock.UseGPRS(), 0);
         }},
        {"dest1 in lower case is found, Dest6 ignored, any order", {},
         CncGsm("<CID_Destinations><Dest6 trySIMProt=\"1\" PhOrHst=\"six\"/><Dest3 trySIMProt=\"3\" PhOrHst=\"c:1\"/>"
                "<dest1 trySIMProt=\"33\" PhOrHst=\"+7\"/></CID_Destinations>"),
         devCNC1,
         [] {
             // Records stand in the order of their numbers, whatever the file's order. The length
             // byte counts trySIMProt and the text, so "+7" gives 3, and an absent record is a
             // single 0. Record 1 is at 8 to 11, record 2 is the 0 at 12, record 3 is at 13 to 17,
             // and the last two zeros are records 4 and 5.
             EXPECT_EQ(Bytes(GsmTxBuffer, 8, 12),
                       (std::vector<uint8_t>{3, 33, '+', '7', 0, 4, 3, 'c', ':', '1', 0, 0}));
         }},
        {"a PhOrHst of 40 characters gives its first 30", {},
         CncGsm("<CID_Destinations><Dest2 trySIMProt=\"65\" PhOrHst=\"" + longText + "\"/></CID_Destinations>"), devCNC1,
         [] {
             const auto recs = GSM_ReadRecords();
             EXPECT_EQ(recs[1].PhOrHst, std::string(30, '7'));
             // Record 1 is absent and takes byte 8, so record 2 begins at 9. Its length is 1 + 30
             // = 31.
             EXPECT_EQ(GsmTxBuffer[9], 31);
             EXPECT_EQ(GsmTxBuffer[9 + 32], 0); // record 3 follows the 30 characters
         }},
        {"a text that is not ASCII becomes its Windows-1251 bytes", {},
         CncGsm("<CID_Destinations><Dest1 trySIMProt=\"66\" PhOrHst=\"Дом:80\xC2\x98\"/></CID_Destinations>"), devCNC1,
         [] {
             // Seven characters and trySIMProt make the length 8. Each character counts as one
             // byte in Windows-1251, although the Cyrillic letters take two in the file. The last
             // one, U+0098, becomes 0x98.
             EXPECT_EQ(Bytes(GsmTxBuffer, 8, 9),
                       (std::vector<uint8_t>{8, 66, 0xC4, 0xEE, 0xEC, ':', '8', '0', 0x98}));
         }},
        {"five destinations too long for the block: those that fit are kept", {},
         CncGsm("<CID_Destinations>" + fiveLong + "</CID_Destinations>"), devCNC1,
         [] {
             // Four records of 32 bytes fill bytes 8 to 135. The fifth, which would begin at 136,
             // is left out whole and not shortened, so its length byte is 0.
             const auto recs = GSM_ReadRecords();
             for (int k = 0; k < 4; ++k) {
                 EXPECT_TRUE(recs[k].Present) << k;
                 EXPECT_EQ(recs[k].PhOrHst, std::string(30, static_cast<char>('1' + k))) << k;
             }
             EXPECT_FALSE(recs[4].Present);
             EXPECT_EQ(GsmTxBuffer[8 + 4 * 32], 0);
         }},
        {"nine SMS children give eight entries", {}, CncGsm("<SMS_List>" + nineSms + "</SMS_List>"), devCNC1,
         [] {
             const auto list = SMS_ReadEntries();
             // The size must hold before list[7] is used. A failed ASSERT leaves only this lambda,
             // and the loop goes on with the next case.
             ASSERT_EQ(list.size(), 8u);
             EXPECT_EQ(list[7].Partition, 8);
             // Eight entries of ten bytes from byte 4 on end at 83, so the zero that ends the list
             // is at 84.
             EXPECT_EQ(SmsTxBuffer[84], 0);
             EXPECT_EQ(GsmBlock.UseSMS(), 1);
         }},
        {"a comment among the first eight children takes a place", {},
         CncGsm("<SMS_List>" + commentAndEight + "</SMS_List>"), devCNC1,
         [] {
             const auto list = SMS_ReadEntries();
             ASSERT_EQ(list.size(), 7u);
             EXPECT_EQ(list[6].Partition, 7);
             EXPECT_EQ(list[6].Type, 2);
             // Seven entries end at 4 + 7 * 10 = 74.
             EXPECT_EQ(SmsTxBuffer[74], 0);
         }},
        {"sms in lower case is no entry", PutGsmState,
         CncGsm("<SMS_List><sms PartID=\"1\" cfg=\"1\" pdu=\"" + pdu + "\"/></SMS_List>"), devCNC1,
         [] {
             // SMS is switched on by an entry and not by the list element alone, so a list without
             // a usable child counts as empty.
             EXPECT_EQ(GsmBlock.UseSMS(), 0);
             // A zero type in the first entry is enough to empty the list; the bytes behind it are
             // not cleared.
             EXPECT_EQ(SmsTxBuffer[4], 0);
             EXPECT_EQ(SmsTxBuffer[5], 3); // the rest of the old list stays
         }},
        {"a pdu of 15 digits takes its last byte from one digit, lower case accepted", {},
         CncGsm("<SMS_List>" + Sms(4, 2, "abcdef012345678") + "</SMS_List>"), devCNC1,
         [] {
             // An entry is its type, its partition and eight bytes of pdu. The fifteen digits give
             // seven full pairs, and the single 8 left over becomes 0x08. The closing 0 is the
             // type of the next entry.
             EXPECT_EQ(Bytes(SmsTxBuffer, 4, 11),
                       (std::vector<uint8_t>{2, 4, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x08, 0}));
         }},
        // Read by position, an SMS without cfg has its pdu at position 1 and nothing at position 2.
        {"an SMS without cfg has no pdu where it is read", {},
         CncGsm("<SMS_List><SMS PartID=\"1\" pdu=\"" + pdu + "\"/></SMS_List>"), cfgLoadFailed, {}},
        {"an SMS of type 0 ends the list there; SMS stays on", {},
         CncGsm("<SMS_List>" + Sms(1, 0, pdu) + Sms(2, 1, pdu) + "</SMS_List>"), devCNC1,
         [] {
             EXPECT_TRUE(SMS_ReadEntries().empty());
             // The list is read up to the first type 0, but the loader writes each entry at its
             // own place: the second starts at 4 + 10 = 14.
             EXPECT_EQ(SmsTxBuffer[14], 1); // entry 2 is written all the same
             EXPECT_EQ(GsmBlock.UseSMS(), 1);
         }},
        {"an SMS type above 2 is kept as a number and shown as off", {},
         CncGsm("<SMS_List>" + Sms(1, 259, pdu) + "</SMS_List>"), devCNC1,
         [] {
             // 259 is 0x103, so the low byte 3 is stored. The grid shows it as off, while saving
             // writes the 3 back.
             EXPECT_EQ(SmsTxBuffer[4], 3);
             EXPECT_EQ(SMS_RefreshRows()[0].Type, SMSTypeNames[0]);
             EXPECT_NE(DeviceFileText().find("<SMS PartID=\"1\" cfg=\"3\""), std::string::npos);
         }},
        {"no SMS_List: SMS off and the list untouched", PutGsmState, CncGsm(""), devCNC1,
         [] {
             EXPECT_EQ(GsmBlock.UseSMS(), 0);
             // The entry put there before the load is still complete, so only the switch has
             // changed.
             EXPECT_EQ(Bytes(SmsTxBuffer, 4, 11), (std::vector<uint8_t>{2, 3, 0x10, 0x32, 0x54, 0x76, 0x98, 0xFF, 0xFF, 0xFF, 0}));
         }},
        {"GPRS_Settings with SIM2 alone keeps the SIM-1 texts", PutGsmState,
         CncGsm("<GPRS_Settings><SIM2 APN=\"internet\" user=\"\" password=\"\"/></GPRS_Settings>"), devCNC1,
         [] {
             EXPECT_EQ(GsmBlock.UseGPRS(), 1);
             EXPECT_EQ(GprsFields().GprsTexts(), (TGprsTexts{"apn.one", "u1", "p1", "internet", "", ""}));
             // The block the loader built is copied before the next call overwrites it. Building
             // it again from the expected texts must give the same bytes, which shows that the
             // loader used the merged texts and not the SIM-2 ones alone.
             const auto built = Bytes(GprsTxBuffer, 0, 40);
             GPRS_UpdateTX_Buffer({"apn.one", "u1", "p1", "internet", "", ""});
             EXPECT_EQ(built, Bytes(GprsTxBuffer, 0, 40));
         }},
        {"SIM1 is found anywhere below CFG", PutGsmState,
         CncGsm("<GPRS_Settings/><CID_Destinations><SIM1 APN=\"a.b\" user=\"c\" password=\"d\"/></CID_Destinations>"),
         devCNC1, [] { EXPECT_EQ(GprsFields().GprsTexts(), (TGprsTexts{"a.b", "c", "d", "apn.two", "u2", "p2"})); }},
        {"GPRS texts are held to 31 characters", {},
         CncGsm("<GPRS_Settings><SIM1 APN=\"" + std::string(40, 'a') + "\" user=\"" + std::string(31, 'b') +
                "\" password=\"" + std::string(35, 'c') + "\"/></GPRS_Settings>"),
         devCNC1,
         [] {
             const TGprsTexts t = GprsFields().GprsTexts();
             EXPECT_EQ(t.APN1, std::string(31, 'a'));
             EXPECT_EQ(t.User1, std::string(31, 'b'));
             EXPECT_EQ(t.Pass1, std::string(31, 'c'));
             // The part for SIM 1 counts its three texts and three more bytes: 3 * 31 + 3 = 96.
             EXPECT_EQ(GprsTxBuffer[4], 96);
         }},
        {"no GPRS_Settings: GPRS off, texts and block untouched", PutGsmState, CncGsm(""), devCNC1,
         [] {
             EXPECT_EQ(GsmBlock.UseGPRS(), 0);
             EXPECT_EQ(GprsFields().GprsTexts(), (TGprsTexts{"apn.one", "u1", "p1", "apn.two", "u2", "p2"}));
             // "apn.one", "u1" and "p1" have 7, 2 and 2 characters, and three more bytes make 14,
             // the value from before the load.
             EXPECT_EQ(GprsTxBuffer[4], 3 + 7 + 2 + 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset has to come before the case's own preparation, or it would undo it. Calling an
        // empty std::function throws, hence the tests on Before and Check.
        Reset();
        if (c.Before)
            c.Before();
        // A wrong result ends the whole test, because the checks use the current model, which may
        // not be set after a failed load.
        ASSERT_EQ(LoadDeviceText(c.Xml), c.Code);
        if (c.Check)
            c.Check();
    }
}

TEST_F(ReaderTest, AHandMadeFileIsReadAsItsSystemWouldRead)
{
    // Names in other cases, attributes reordered, comments and LF line ends.
    const auto p = std::filesystem::path(FIXTURES_DIR) / "handmade-ppkn.cf8";
    // This goes through the loader that opens the file itself, while the cases above hand over
    // text.
    ASSERT_EQ(LoadDeviceFile(p), devPPKN);
    auto d = CurrentDevice.get();
    EXPECT_EQ(d->GetShlfCID(1), 30);
    EXPECT_EQ(d->GetShlfCID(2), 31);
    EXPECT_EQ(d->GetParam(prmRele), 0x21);
    EXPECT_EQ(d->GetParam(prmDevTX), 2);
    EXPECT_EQ(GsmBlock.DeviceNum(), 300);
    EXPECT_EQ(GSM_ReadRecords()[0].PhOrHst, "+79001234567");
    EXPECT_EQ(GSM_ReadRecords()[1].PhOrHst, "srv.example:7000");
    EXPECT_EQ(SMS_ReadEntries().size(), 1u);
    EXPECT_EQ(GsmBlock.UseGPRS(), 0);
}

// Adds nothing to ReaderTest; it gives the failure cases a suite name of their own.
class LoadFailureTest : public ReaderTest {};

TEST_F(LoadFailureTest, EveryFailureChangesNothing)
{
    const std::string pdu = "10325476980FFFFF";
    // Text loading is skipped when NoFile is set, since there is then no text. An empty Xml
    // without it stands for a file of no bytes.
    struct Case {
        const char* Name;
        std::string Xml; // written to a file; empty name: no file at all
        bool NoFile = false;
    };
    // Several cases fail late on purpose. The one with two pdus has a good DeviceNum, destination
    // and first SMS before the bad one, so a loader that wrote while reading would leave 77 in
    // place of 4660. A new way to fail belongs here, above all one found after good values were
    // read.
    const Case cases[] = {
        {"no file", "", true},
        {"an empty file", ""},
        {"not XML", "this is no XML"},
        {"a document cut short", "<config FileID=\"8\"><device ID=\"3\">"},
        {"no document element", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"FileID absent", CfgDoc("<device ID=\"3\"/>", "version=\"1\"")},
        {"FileID 7", CfgDoc("<device ID=\"3\"/>", "FileID=\"7\"")},
        {"FileID not an integer", CfgDoc("<device ID=\"3\"/>", "FileID=\"8x\"")},
        {"no device", CfgDoc("<Device_ ID=\"3\"/>")},
        {"ID 0", CfgDoc("<device ID=\"0\"/>")},
        {"ID 7", CfgDoc("<device ID=\"7\"/>")},
        {"ID not a number", CfgDoc("<device ID=\"three\"/>")},
        {"GSM communicator without configQTM", CfgDoc("<device ID=\"2\"><rele AlarmFire=\"9\"/><devTX ID=\"2\"/></device>")},
        {"GSM communicator, configQTM without CFG",
         CfgDoc("<device ID=\"1\"><devTX ID=\"2\"/><configQTM><cfgx/></configQTM></device>")},
        {"concentrator, configQTM without CFG", CfgDoc("<device ID=\"3\"><rele AlarmFire=\"9\"/><configQTM/></device>")},
        {"a pdu of 14 characters", CncGsm("<SMS_List>" + Sms(1, 1, "10325476980FFF") + "</SMS_List>")},
        {"a pdu with G", CncGsm("<SMS_List>" + Sms(1, 1, "10325476980FFFFG") + "</SMS_List>")},
        {"the second pdu fails after the first was read",
         CncGsm("<CID_Destinations><Dest1 trySIMProt=\"1\" PhOrHst=\"+1\"/></CID_Destinations><SMS_List>" +
                    Sms(1, 1, pdu) + Sms(2, 1, "") + "</SMS_List><GPRS_Settings><SIM1 APN=\"x\" user=\"\" password=\"\"/>"
                    "</GPRS_Settings>",
                "DeviceNum=\"77\"")},
        {"a GSM-destination file",
         "<config FileID=\"8\"><configQTM><CID_Destinations><Dest1 trySIMProt=\"1\"/></CID_Destinations></configQTM></config>"},
        // Not well-formed, though the values read would make a valid file.
        {"a bare & in an attribute", CfgDoc("<device ID=\"3\"/>", "firmName=\"Korvenal & Co\" FileID=\"8\"")},
        {"< in an attribute value", CfgDoc("<device ID=\"3\" name=\"a<b\"/>")},
        {"an undefined entity in an attribute", CfgDoc("<device ID=\"3\" name=\"&nbsp;\"/>")},
        {"an undefined entity in text", CfgDoc("<device ID=\"3\">&nbsp;</device>")},
        {"a duplicated attribute", CfgDoc("<device ID=\"3\"/>", "FileID=\"8\" FileID=\"7\"")},
        {"two root elements", CfgDoc("<device ID=\"3\"/>") + "<config FileID=\"8\"/>"},
        {"text after the root", CfgDoc("<device ID=\"3\"/>") + "\r\ntrailing"},
        {"an element after the root", CfgDoc("<device ID=\"3\"/>") + "<x/>"},
        {"&#0; in an attribute", CfgDoc("<device ID=\"3\" name=\"&#0;\"/>")},
        {"a control character in an attribute", CfgDoc("<device ID=\"3\" name=\"\x01\"/>")},
        {"broken UTF-8", CfgDoc("<device ID=\"3\" name=\"\xD0\"/>")},
        {"a mismatched end tag", CfgDoc("<device ID=\"3\"><rele></Rele></device>")},
        // A DOCTYPE may name the root, nothing more.
        {"a DOCTYPE declaring an entity",
         "<!DOCTYPE config [<!ENTITY firm \"Korvenal\">]><config firmName=\"&firm;\" FileID=\"8\"><device ID=\"3\"/></config>"},
        {"entities that expand to a billion",
         "<!DOCTYPE config [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<config FileID=\"8\"><device ID=\"3\" name=\"&h;\"/></config>"},
        {"a DOCTYPE declaring attribute defaults",
         "<!DOCTYPE config [<!ATTLIST device name CDATA \"x\">]><config FileID=\"8\"><device ID=\"3\"/></config>"},
        {"a DOCTYPE after the root",
         "<config FileID=\"8\"><device ID=\"3\"/></config><!DOCTYPE config>"},
        {"a DOCTYPE naming another element than the root",
         "<!DOCTYPE other><config FileID=\"8\"><device ID=\"3\"/></config>"},
        {"a DOCTYPE naming the root in another case",
         "<!DOCTYPE Config><config FileID=\"8\"><device ID=\"3\"/></config>"},
        {"two DOCTYPEs", "<!DOCTYPE config><!DOCTYPE config><config FileID=\"8\"><device ID=\"3\"/></config>"},
        {"a DOCTYPE naming an external DTD",
         "<!DOCTYPE config SYSTEM \"http://example.invalid/cf8.dtd\"><config FileID=\"8\"><device ID=\"3\"/></config>"},
        {"an external entity",
         "<!DOCTYPE config [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><config FileID=\"8\"><device ID=\"3\">&x;</device></config>"},
    };
    TCountingGprsFields fields;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        // No case names model 6 or the relay value 0x42, so a model or relay value taken from a
        // refused file would show.
        UseModel(devZK1)->SetParam(prmRele, 0x42);
        PutGsmState();
        fields.Texts = {"keep1", "k", "k", "keep2", "k", "k"};
        fields.Sets = 0;
        // The counting fields are put in after PutGsmState, which sets texts through GprsFields()
        // itself. From here on only the load can reach them.
        SetGprsFields(&fields);
        // The snapshot must be the last step of the preparation, or the preparation itself would
        // look like a change.
        const TProgramState before = TProgramState::Take();
        const auto p = Dir / "case.cf8";
        // The path is shared by the cases and must be free for the one that has no file. Removing
        // a path that does not exist is no error.
        std::filesystem::remove(p);
        if (!c.NoFile) {
            WriteAll(p, c.Xml);
            EXPECT_EQ(LoadDeviceText(c.Xml), cfgLoadFailed);
            EXPECT_TRUE(TProgramState::Take() == before);
        }
        EXPECT_EQ(LoadDeviceFile(p), cfgLoadFailed);
        EXPECT_TRUE(TProgramState::Take() == before);
        // The pointer must be the same: a load that made an equal new model and then failed would
        // be caught here.
        EXPECT_EQ(CurrentDevice.get(), before.Device);
        EXPECT_EQ(fields.Sets, 0);
        // The fields are a local object, so the global pointer to them is taken back at the end of
        // each round. The checks above are EXPECTs, which do not return early and so cannot skip
        // this line.
        SetGprsFields(nullptr);
    }
}

// About 86 MB; AddressSanitizer's red zones and its quarantine of freed blocks (up to 256 MB)
// come on top.
#ifdef FILES_TESTS_ASAN
constexpr long SmallElementsLimitMb = 768;
#else
// Passed to RunInChild as its growth limit, whose default of 64 MB would end the child during a
// normal load.
constexpr long SmallElementsLimitMb = 160;
#endif

TEST_F(LoadFailureTest, WhatIsNoRegularFileOrTooLargeIsRefusedUnread)
{
    // Both loaders take this file when they read it.
    const std::string doc = CfgDoc("<device ID=\"3\"><configQTM><CFG DeviceNum=\"1\"><CID_Destinations>"
                                   "<Dest1 trySIMProt=\"113\" PhOrHst=\"+12345\"/></CID_Destinations></CFG></configQTM></device>");
    const auto atBound = Dir / "at-bound.cf8";
    // Blanks after the root are allowed, so padding changes the size and nothing else.
    WriteAll(atBound, doc + std::string(MaxXmlFileSize - doc.size(), ' '));
    ASSERT_EQ(std::filesystem::file_size(atBound), MaxXmlFileSize);
    const auto overBound = Dir / "over-bound.cf8";
    // One byte more than the file above, with the same content, so only the size can be the reason
    // for refusing it.
    WriteAll(overBound, doc + std::string(MaxXmlFileSize + 1 - doc.size(), ' '));
    const auto sparse = Dir / "sparse.cf8";
    WriteAll(sparse, doc);
    // The file reports 1 GiB but the added part is a hole, which takes up next to no disk space on
    // a file system that has them.
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);
    const auto fifo = Dir / "fifo.cf8";
    // Nobody writes to this pipe, so simply opening it for reading would block.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto zeroLink = Dir / "zero.cf8";
    // The link itself is small; what it leads to never ends. The loader has to judge the target.
    std::filesystem::create_symlink("/dev/zero", zeroLink);

    const std::filesystem::path cases[] = {"/dev/zero", zeroLink, fifo, Dir, overBound, sparse};
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        Reset();
        UseModel(devZK1);
        PutGsmState();
        // In a child: a read without end would otherwise hang or exhaust this process.
        const TChildResult r = RunInChild([&path] {
            // The snapshot is taken in the child, where the loads also happen, since their changes
            // would not reach the parent. The codes 1 to 3 tell which step failed, and
            // RunInChild's own codes 97 and 98 stay distinct from them.
            const TProgramState before = TProgramState::Take();
            if (LoadDeviceFile(path) != cfgLoadFailed)
                return 1;
            if (LoadGsmDestinationsFile(path))
                return 2;
            return TProgramState::Take() == before ? 0 : 3;
        });
        EXPECT_TRUE(r.Exited && r.Code == 0) << r.Describe();
    }

    Reset();
    // The counterpart to the refusals: the same document at exactly the bound is taken by both
    // loaders.
    EXPECT_EQ(LoadDeviceFile(atBound), devCNC1);
    EXPECT_TRUE(LoadGsmDestinationsFile(atBound));

    // The worst a file within the bound can do: as many elements as it can hold.
    std::string small = "<config FileID=\"8\">";
    // 4 is the length of "<a/>" and 9 that of "</config>". The loop stops when one more element
    // would leave no room for the end tag, so the finished file never passes the bound.
    while (small.size() + 4 + 9 <= MaxXmlFileSize)
        small += "<a/>";
    small += "</config>";
    const auto smallElements = Dir / "small-elements.cf8";
    WriteAll(smallElements, small);
    // The document is well-formed and is refused only because it has no device element. What
    // counts is that the child gets there within 20 seconds and the memory limit.
    const TChildResult r = RunInChild([&smallElements] { return LoadDeviceFile(smallElements) == cfgLoadFailed ? 0 : 1; },
                                      20, SmallElementsLimitMb);
    EXPECT_TRUE(r.Exited && r.Code == 0) << r.Describe();
}

// Covers the loader that takes over the destination records alone, with the helpers of ReaderTest.
class GsmDestinationLoadTest : public ReaderTest {};

TEST_F(GsmDestinationLoadTest, ReplacesTheRecordsOnly)
{
    PutBlock2(ExampleBlock2);
    // The file is written while the buffer holds the example, before the next line changes the
    // state.
    const std::string file = ReadAll(SaveGsm());
    PutGsmState();
    // PutGsmState puts the same example block that was saved. Without these zeros the old records
    // would equal the new ones, and a load that did nothing would pass.
    GsmTxBuffer[8] = 0; // the old records: none
    GsmTxBuffer[9] = 0;
    const auto before = Bytes(GsmTxBuffer, 0, GsmTxBufferSize);
    ASSERT_TRUE(LoadGsmDestinationsText(file));
    auto expected = before;
    // Only bytes 8 to 19, the records, may differ. The number, the switches and the filler behind
    // byte 20 have to survive.
    std::copy(ExampleBlock2.begin() + 8, ExampleBlock2.begin() + 20, expected.begin() + 8);
    EXPECT_EQ(Bytes(GsmTxBuffer, 0, GsmTxBufferSize), expected);
    EXPECT_EQ(GsmTxLength, 21);
}

TEST_F(GsmDestinationLoadTest, AConfigurationFileGivesItsDestinationsAlone)
{
    auto d = UseModel(devZK1);
    // With GSM on, the saved file carries a configQTM with destinations; a file without that part
    // would be refused.
    d->SetTxGSM(1);
    PutBlock2(ExampleBlock2);
    // The number, the SMS switch and the entry go into the file only to show that none of them is
    // taken from it.
    GsmBlock.SetDeviceNum(300);
    GsmBlock.UseSMS() = 1;
    SMS_WriteEntries({{1, 1, {0x10, 0x32, 0x54, 0x76, 0x98, 0xFF, 0xFF, 0xFF}}});
    const auto p = SaveDevice();

    Reset();
    // Another model and another number than the file's, so that whatever is taken over by mistake
    // differs from what stood here.
    UseModel(devPPKP);
    GSM_SetDefaults();
    GsmBlock.SetDeviceNum(5);
    // Taken after the model is set up, as the reference for the configuration image, which this
    // load must not touch.
    const auto image = std::vector<uint8_t>(ConfigTxBuffer, ConfigTxBuffer + BufferSize);
    ASSERT_TRUE(LoadGsmDestinationsFile(p));
    EXPECT_EQ(Bytes(GsmTxBuffer, 8, 12), std::vector<uint8_t>(ExampleBlock2.begin() + 8, ExampleBlock2.begin() + 20));
    EXPECT_EQ(GsmBlock.DeviceNum(), 5);
    EXPECT_EQ(GsmBlock.UseSMS(), 0);
    EXPECT_EQ(SmsTxBuffer[4], 0);
    EXPECT_EQ(CurrentDevice->DevType, devPPKP);
    EXPECT_EQ(std::vector<uint8_t>(ConfigTxBuffer, ConfigTxBuffer + BufferSize), image);
}

TEST_F(GsmDestinationLoadTest, NoDestinationsFoundAllAbsent)
{
    PutGsmState();
    // An empty CID_Destinations is a valid file and clears the records. It stands directly under
    // configQTM, so this loader does not ask for the CFG element that a configuration load needs.
    ASSERT_TRUE(LoadGsmDestinationsText("<config FileID=\"8\"><configQTM><CID_Destinations/></configQTM></config>"));
    // Five zeros are the five absent records, and the 0x33 behind them is an old byte that stays.
    EXPECT_EQ(Bytes(GsmTxBuffer, 8, 6), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x33}));
}

TEST_F(GsmDestinationLoadTest, RefusedFilesChangeNothing)
{
    UseModel(devCNC1);
    // Made with the model's defaults, where GSM is off, and therefore without the part this loader
    // looks for.
    const std::string withoutGsm = DeviceFileText();
    struct Case {
        const char* Name;
        std::string Xml;
    };
    const Case cases[] = {
        {"not XML", "<config"},
        {"no document element", ""},
        {"FileID 7", "<config FileID=\"7\"><configQTM><CID_Destinations/></configQTM></config>"},
        {"no configQTM", "<config FileID=\"8\"><CID_Destinations><Dest1 trySIMProt=\"1\"/></CID_Destinations></config>"},
        {"no CID_Destinations", "<config FileID=\"8\"><configQTM><CFG/></configQTM></config>"},
        {"a configuration file without a GSM part", withoutGsm},
        {"a bare & in an attribute",
         "<config FileID=\"8\"><configQTM><CID_Destinations><Dest1 trySIMProt=\"1\" PhOrHst=\"a & b\"/>"
         "</CID_Destinations></configQTM></config>"},
        {"a duplicated attribute",
         "<config FileID=\"8\" FileID=\"9\"><configQTM><CID_Destinations/></configQTM></config>"},
        {"two root elements", "<config FileID=\"8\"><configQTM><CID_Destinations/></configQTM></config><config/>"},
        {"a DOCTYPE declaring an entity",
         "<!DOCTYPE config [<!ENTITY p \"+7\">]><config FileID=\"8\"><configQTM><CID_Destinations>"
         "<Dest1 trySIMProt=\"1\" PhOrHst=\"&p;\"/></CID_Destinations></configQTM></config>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts the whole GSM state back for each case, so one case cannot spoil the next.
        PutGsmState();
        const TProgramState before = TProgramState::Take();
        const auto p = Dir / "case.cf8";
        WriteAll(p, c.Xml);
        EXPECT_FALSE(LoadGsmDestinationsFile(p));
        EXPECT_FALSE(LoadGsmDestinationsText(c.Xml));
        // One comparison after both calls covers the file loader and the text loader together.
        EXPECT_TRUE(TProgramState::Take() == before);
    }
    EXPECT_FALSE(LoadGsmDestinationsFile(Dir / "missing.cf8"));
}

} // namespace
