/*
 * Pins down the exact text of the files the program writes, down to tabs, CRLF line ends and the
 * order of elements. The tests put a model or raw GSM, SMS and GPRS blocks into the global
 * buffers, save a file or build the XML nodes directly, and compare the result with literal text.
 * Some then spoil the buffers and read that text back, so that an untouched buffer cannot pass for
 * a correct load. The last test goes from a document through the load to the finished protocol
 * frames.
 */
#include "FilesFixture.h"

#include "DevCNC1.h"
#include "MyConst.h"

namespace {

class FileFormatTest : public FilesTest {};

TEST_F(FileFormatTest, ConcentratorAtItsDefaultsIsTwelveLines)
{
    UseModel(devCNC1);
    // Twelve lines are the XML header, two opening tags, seven device elements and two closing
    // tags. No configQTM appears, since the concentrator at its defaults has the GSM part off.
    const auto p = SaveDevice();
    EXPECT_EQ(ReadAll(p), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                          "<config version=\"1\" firmName=\"Korvenal\" FileID=\"8\">\r\n"
                          "\t<device ID=\"3\" name=\"Кирн-ЗТ-Ц\">\r\n"
                          "\t\t<expanders mask=\"0\"/>\r\n"
                          "\t\t<BVIAlarm mask=\"0\"/>\r\n"
                          "\t\t<BVIButtons mask=\"0\"/>\r\n"
                          "\t\t<rele AlarmFire=\"51\"/>\r\n"
                          "\t\t<OPsCheck mask=\"0\"/>\r\n"
                          "\t\t<buzzer Value=\"1\"/>\r\n"
                          "\t\t<useVT mask=\"0\"/>\r\n"
                          "\t</device>\r\n"
                          "</config>\r\n");
}

TEST_F(FileFormatTest, GsmDestinationFileIsEightLines)
{
    // No model is chosen: this file needs block 2 alone and leaves out the device number.
    // trySIMProt is the flags byte in decimal, 0x71 = 113; the four absent records write nothing.
    PutBlock2(ExampleBlock2);
    const auto p = SaveGsm();
    EXPECT_EQ(ReadAll(p), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                          "<config version=\"1\" firmName=\"Korvenal\" FileID=\"8\">\r\n"
                          "\t<configQTM>\r\n"
                          "\t\t<CID_Destinations>\r\n"
                          "\t\t\t<Dest1 trySIMProt=\"113\" PhOrHst=\"+12345\"/>\r\n"
                          "\t\t</CID_Destinations>\r\n"
                          "\t</configQTM>\r\n"
                          "</config>\r\n");
}

TEST_F(FileFormatTest, GsmPartIsOneLineBetweenDevTXAndSlaveBus)
{
    auto d = UseModel(devPPKN);
    d->SetParam(prmDevTX, 2);
    ASSERT_TRUE(d->GetTxGSM());
    PutBlock2(ExampleBlock2);
    GsmBlock.UseSMS() = 0;
    const TProgramState before = TProgramState::Take();
    const std::string text = ReadAll(SaveDevice());
    EXPECT_TRUE(TProgramState::Take() == before); // saving changes nothing in memory
    // CFG is written as one unindented line without a line break after it, so the tabs before the
    // closing configQTM tag follow it directly.
    const std::string expected = "\t\t<devTX ID=\"2\"/>\r\n"
                                 "\t\t<configQTM>\r\n"
                                 "<CFG DeviceNum=\"1\"><CID_Destinations><Dest1 trySIMProt=\"113\" PhOrHst=\"+12345\"/>"
                                 "</CID_Destinations></CFG>\t\t</configQTM>\r\n"
                                 "\t\t<SlaveBus BusID=\"" + std::to_string(d->GetBusID()) + "\"/>\r\n"
                                 "\t</device>\r\n"
                                 "</config>\r\n";
    // Sizes are unsigned: with a shorter text the difference below would wrap and substr would
    // throw instead of reporting a mismatch.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

TEST_F(FileFormatTest, SmallModelsWriteTheirGsmFlagsOnlyWithTheGsmPart)
{
    for (int code : {devCNC1, devPPK5, devZK1}) {
        SCOPED_TRACE(code);
        auto d = UseModel(code);
        std::string text = DeviceFileText();
        EXPECT_EQ(text.find("configQTM"), std::string::npos);
        EXPECT_EQ(text.find("GSM_Control"), std::string::npos);
        EXPECT_EQ(text.find("GSM_TX"), std::string::npos);
        d->SetTxGSM(1);
        GSM_SetDefaults();
        text = DeviceFileText();
        const auto qtm = text.find("</configQTM>\r\n\t\t<GSM_Control mask=");
        ASSERT_NE(qtm, std::string::npos) << text;
        // Searching from qtm on makes GSM_TX come after GSM_Control; a match earlier in the text
        // would not count.
        EXPECT_NE(text.find("\"/>\r\n\t\t<GSM_TX mask=", qtm), std::string::npos) << text;
    }
}

TEST_F(FileFormatTest, EmptyListsCloseThemselves)
{
    GSM_SetDefaults();
    GsmBlock.UseSMS() = 1;
    SMS_SetDefaults();
    TXmlElement root("configQTM");
    // BuildCfgNode takes the blocks as they stand, so switches and lists are set before it. SMS on
    // without entries still writes an empty list, while GPRS off writes no GPRS_Settings.
    root.Attach(BuildCfgNode());
    EXPECT_EQ(XmlDocumentText(root), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configQTM>\r\n"
                                     "<CFG DeviceNum=\"1\"><CID_Destinations/><SMS_List/></CFG></configQTM>\r\n");

    // Read back: five absent records, an empty list and SMS off.
    GsmBlock.UseSMS() = 1;
    // Nines in the five length bytes and a type at SMS byte 4 have to be overwritten by the read.
    std::fill(GsmTxBuffer + 8, GsmTxBuffer + 13, 9);
    SmsTxBuffer[4] = 1;
    TXmlDocument doc;
    ASSERT_TRUE(XmlParse(doc, XmlDocumentText(root)));
    ASSERT_TRUE(ReadCfgNode(doc.DocumentElement()));
    // Bytes 4 and 5 are device number 1, 6 and 7 the two switches, then come five zero lengths.
    EXPECT_EQ(Bytes(GsmTxBuffer, 4, 9), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(SmsTxBuffer[4], 0);
}

TEST_F(FileFormatTest, RecordWithEmptyTextHasTrySIMProtAlone)
{
    // A record's length counts the flags byte and the text, so 1 is a destination without text
    // while 0 is none. The name Dest2 comes from the record's place, not from a count of those
    // present.
    GSM_SetDefaults();
    GsmTxBuffer[8] = 0;
    GsmTxBuffer[9] = 1; // record 2: L = 1, flags 0x65
    GsmTxBuffer[10] = 0x65;
    TXmlElement root("r");
    WriteCidDestinationsNode(root);
    EXPECT_EQ(XmlDocumentText(root), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<r>\r\n\t<CID_Destinations>\r\n"
                                     "\t\t<Dest2 trySIMProt=\"101\"/>\r\n\t</CID_Destinations>\r\n</r>\r\n");
    const std::string file = GsmDestinationsFileText();
    // Twelve bytes are spoiled, but the reload writes six: 0 for record 1, 1 and 0x65 for record
    // 2, 0 for records 3 to 5. Byte 14 therefore keeps 0xEE.
    std::fill(GsmTxBuffer + 8, GsmTxBuffer + 20, 0xEE);
    ASSERT_TRUE(LoadGsmDestinationsText(file));
    EXPECT_EQ(Bytes(GsmTxBuffer, 8, 7), (std::vector<uint8_t>{0, 1, 0x65, 0, 0, 0, 0xEE}));
}

TEST_F(FileFormatTest, SmsAndGprsPartsInOrder)
{
    GSM_SetDefaults();
    // 513 is 0x0201, so both bytes of the device number have to take part.
    GsmBlock.SetDeviceNum(513);
    GsmBlock.UseSMS() = 1;
    GsmBlock.UseGPRS() = 1;
    // An entry is given as type, partition, pdu but written with PartID first: {1, 2, ...} becomes
    // PartID 2, cfg 1.
    SMS_WriteEntries({{1, 2, {0x10, 0x32, 0x54, 0x76, 0x98, 0x0F, 0xFF, 0xFF}}, {2, 255, {0xAB, 0xCD, 0xEF, 0, 1, 2, 3, 4}}});
    // Ampersand, angle brackets and both kinds of quote have to come out as entities; an empty
    // text still gets its attribute.
    GprsFields().SetGprsTexts({"internet", "", "", "a&b", "u<1>", "p\"'"});
    TXmlElement root("configQTM");
    root.Attach(BuildCfgNode());
    EXPECT_EQ(XmlDocumentText(root),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configQTM>\r\n"
              "<CFG DeviceNum=\"513\"><CID_Destinations/><SMS_List>"
              "<SMS PartID=\"2\" cfg=\"1\" pdu=\"10325476980FFFFF\"/><SMS PartID=\"255\" cfg=\"2\" pdu=\"ABCDEF0001020304\"/>"
              "</SMS_List><GPRS_Settings><SIM1 APN=\"internet\" user=\"\" password=\"\"/>"
              "<SIM2 APN=\"a&amp;b\" user=\"u&lt;1&gt;\" password=\"p&quot;&apos;\"/></GPRS_Settings></CFG></configQTM>\r\n");
}

TEST_F(FileFormatTest, BytesToHexAndBack)
{
    const std::array<uint8_t, 8> b{0x00, 0x01, 0x7F, 0x80, 0xAB, 0xCD, 0xEF, 0xFF};
    EXPECT_EQ(BytesToHex(b), "00017F80ABCDEFFF");
    struct Case {
        std::string Text;
        bool Ok;
        std::array<uint8_t, 8> Bytes;
    };
    // Starting value of the output. A refused text has to leave it alone, so a partial conversion
    // would show.
    const std::array<uint8_t, 8> untouched{9, 9, 9, 9, 9, 9, 9, 9};
    const Case cases[] = {
        {"00017F80ABCDEFFF", true, b},
        {"00017f80abcdefff", true, b},
        {"00017F80ABCDEFFF99", true, b},                                    // more than 16: ignored
        {"123456789012345", true, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x05}}, // one digit left
        {"12345678901234", false, untouched},
        {"", false, untouched},
        {"1234567890123G45", false, untouched},
        {"G234567890123456", false, untouched},
        {" 234567890123456", false, untouched},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 8> out = untouched;
        EXPECT_EQ(HexToBytes(c.Text, out), c.Ok) << c.Text;
        EXPECT_EQ(out, c.Bytes) << c.Text;
    }
}

// A file's GSM part, once in the blocks and the window, builds the frames of the panel protocol.
TEST_F(FileFormatTest, LoadedGsmPartBuildsTheProtocolFrames)
{
    UseModel(devCNC1);
    const std::string doc = CfgDoc(
        "<device ID=\"3\"><configQTM><CFG DeviceNum=\"1\"><CID_Destinations>"
        "<Dest1 trySIMProt=\"113\" PhOrHst=\"+12345\"/></CID_Destinations>"
        "<SMS_List><SMS PartID=\"2\" cfg=\"1\" pdu=\"10325476980FFFFF\"/></SMS_List>"
        "<GPRS_Settings><SIM1 APN=\"internet\" user=\"\" password=\"\"/><SIM2 APN=\"\" user=\"x\" password=\"y\"/>"
        "</GPRS_Settings></CFG></configQTM></device>");
    ASSERT_EQ(LoadDeviceText(doc), devCNC1);

    // Block 3 is built by the load itself.
    std::vector<uint8_t> gprs = {0x7E, 0x12, 0x57, 0x03, 0x0B};
    for (char c : std::string("internet"))
        gprs.push_back(static_cast<uint8_t>(c));
    // The count 0x0B is the 8 letters plus one zero after each of the three SIM1 texts. SIM2 has
    // an empty APN: a single 0 stands for it, and its x and y do not appear. Four header bytes,
    // the count, 11, that 0 and the last byte make 0x12 = 18.
    gprs.insert(gprs.end(), {0x00, 0x00, 0x00, 0x00, 0x11});
    EXPECT_EQ(Bytes(GprsTxBuffer, 0, 18), gprs);

    // Blocks 2 and 4 are rebuilt from the grids before a write; the example's block has both switches off.
    EXPECT_EQ(GsmBlock.UseSMS(), 1);
    EXPECT_EQ(GsmBlock.UseGPRS(), 1);
    GsmBlock.UseSMS() = 0;
    GsmBlock.UseGPRS() = 0;
    GSM_UpdateTX_Buffer(GSM_RefreshGrid());
    EXPECT_EQ(Bytes(GsmTxBuffer, 0, 21), ExampleBlock2);
    EXPECT_EQ(GsmTxLength, 21);
    SMS_UpdateTX_Buffer(SMS_RefreshRows());
    // Byte 1 is the frame length, 0x10 = 16. Type 1 precedes partition 2, eight pdu bytes follow,
    // and the 0 at byte 14 ends the list.
    EXPECT_EQ(Bytes(SmsTxBuffer, 0, 16), (std::vector<uint8_t>{0x7E, 0x10, 0x57, 0x04, 0x01, 0x02, 0x10, 0x32, 0x54, 0x76,
                                                               0x98, 0x0F, 0xFF, 0xFF, 0x00, 0x51}));

    // Five absent destinations give the shortest block.
    ASSERT_EQ(LoadDeviceText(CfgDoc("<device ID=\"3\"><configQTM><CFG DeviceNum=\"1\"/></configQTM></device>")), devCNC1);
    GSM_UpdateTX_Buffer(GSM_RefreshGrid());
    // Eight leading bytes, five zero lengths and the last byte make 14 = 0x0E.
    EXPECT_EQ(Bytes(GsmTxBuffer, 0, 14),
              (std::vector<uint8_t>{0x7E, 0x0E, 0x57, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8A}));
}

} // namespace
