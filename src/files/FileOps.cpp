/*
 * Turns the current device and the GSM, SMS and GPRS settings into XML text and loads such text
 * back. One constexpr table per device model drives both directions, so WriteDevice and
 * LoadDeviceDocument walk the same rules. Elements are looked up by name on load, but most
 * attributes are read by position, so the order in a table is part of the file format. The
 * settings live in global buffers and in CurrentDevice, which a device load changes step by step
 * under a TLoadGuard that restores them on failure. The GSM part has its own pair, BuildCfgNode
 * and ReadCfgNode, used inside the device file.
 */
#include "FileOps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "DevCNC1.h"
#include "DevEightLoop.h"
#include "DevPPK5.h"
#include "DevZK1.h"
#include "Devices.h"
#include "FormGprs.h"
#include "FormSMS.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"
#include "HexDigit.h"
#include "MyConst.h"
#include "QTMGSM.h"
#include "SafeSave.h"

namespace {

// A number from a file reaches a setter as its low 8 bits.
constexpr uint8_t Low8(int32_t V) { return static_cast<uint8_t>(V); }

// ---- The element tables: what each model writes, in order, and how each value is read back ----

using TGet = int32_t (*)(TDevice&);
using TSet = void (*)(TDevice&, int32_t);

// One attribute of an element. Its place in the Attrs array is also the position ApplyAttrs reads
// it from, so a new attribute goes after the existing ones; put before them, it would shift the
// values of files already written. The name matters for writing alone.
struct TAttrRule {
    std::string_view Name;
    TGet Get = nullptr;
    TSet Set = nullptr; // nullptr: not read
};

// The kind decides when an element is written and in which phase of a load it is applied: zones
// first, then the plain elements, then the GSM part, and last the elements that depend on it.
enum class TElementKind {
    Plain,     // attributes from getters
    Loops,     // the zones
    ConfigQTM, // the GSM part, only while a GSM communicator is in use
    WithGsm,   // written and read only together with configQTM
};

// Unused slots of Attrs keep Get and Set at nullptr, which WriteAttrs and ApplyAttrs skip, so an
// element with one attribute needs no count. A third attribute needs a larger array.
struct TElementRule {
    std::string_view Name;
    TElementKind Kind = TElementKind::Plain;
    std::array<TAttrRule, 2> Attrs{};
};

// Index is a template argument because the accessors are plain function pointers: a lambda
// converts to one only while it captures nothing, so it could not carry a run-time index.
template <uint8_t Index>
constexpr TAttrRule Param(std::string_view Name)
{
    return {Name, [](TDevice& d) -> int32_t { return d.GetParam(Index); },
            [](TDevice& d, int32_t v) { d.SetParam(Index, Low8(v)); }};
}

// Like Param, but for a getter and setter pair of a device class T, given as member pointers. The
// static_cast to T is unchecked: a table naming TCNC1, TPPK5 or TZK1 members may only be used for
// a device of that class, which rests on FormatOf and CreateDevice agreeing on the code.
template <class T, uint8_t (T::*Get)(), void (T::*Set)(uint8_t)>
constexpr TAttrRule Field(std::string_view Name)
{
    return {Name, [](TDevice& d) -> int32_t { return (static_cast<T&>(d).*Get)(); },
            [](TDevice& d, int32_t v) { (static_cast<T&>(d).*Set)(Low8(v)); }};
}

// These two carry no attribute rules, since WriteDevice and the load handle their content in code
// of their own.
constexpr TElementRule Loops{"loops", TElementKind::Loops};
constexpr TElementRule ConfigQTM{"configQTM", TElementKind::ConfigQTM};

// The siren flag compares the whole integer, not its low byte.
constexpr TAttrRule GuardSndOn{"On", [](TDevice& d) -> int32_t { return d.GetGuardSnd(); },
                               [](TDevice& d, int32_t v) { d.SetGuardSnd(v != 0 ? 1 : 0); }};

// Elements are written in this order, and the plain ones are applied in it too. In "rele" the two
// attributes are positional: AlarmFire is attribute 0 and CtrlFail is attribute 1.
constexpr TElementRule EightLoopElements[] = {
    Loops,
    {"PartDep", TElementKind::Plain, {Field<TDevice, &TDevice::GetPartDeps, &TDevice::SetPartDeps>("mask")}},
    {"rele", TElementKind::Plain, {Param<prmRele>("AlarmFire"), Param<prmReleCtrl>("CtrlFail")}},
    {"sndWrkTime", TElementKind::Plain, {Param<prmSndWrkTime>("min")}},
    {"OPsCheck", TElementKind::Plain, {Param<prmOPsCheck>("mask")}},
    {"sysCFG", TElementKind::Plain, {Param<prmSysCFG>("Value")}},
    {"GuardSnd", TElementKind::Plain, {GuardSndOn}},
    {"LampMode", TElementKind::Plain, {Param<prmLampMode>("mode")}},
    {"devTX", TElementKind::Plain, {Param<prmDevTX>("ID")}},
    ConfigQTM,
    {"SlaveBus", TElementKind::Plain, {Field<TDevice, &TDevice::GetBusID, &TDevice::SetBusID>("BusID")}},
};

// There is no loops entry here, which goes with the empty zone table and the loop count 0 in
// ConcentratorFormat; zones found in such a file are skipped, because no id lies between 1 and 0.
constexpr TElementRule ConcentratorElements[] = {
    {"expanders", TElementKind::Plain, {Field<TCNC1, &TCNC1::GetExpMask, &TCNC1::SetExpMask>("mask")}},
    {"BVIAlarm", TElementKind::Plain, {Field<TCNC1, &TCNC1::GetBVIAlarm, &TCNC1::SetBVIAlarm>("mask")}},
    {"BVIButtons", TElementKind::Plain, {Field<TCNC1, &TCNC1::GetBVIEnableReset, &TCNC1::SetBVIEnableReset>("mask")}},
    {"rele", TElementKind::Plain, {Param<prmRele>("AlarmFire")}},
    {"OPsCheck", TElementKind::Plain, {Param<prmOPsCheck>("mask")}},
    {"buzzer", TElementKind::Plain, {Field<TDevice, &TDevice::GetUseBuzzer, &TDevice::SetUseBuzzer>("Value")}},
    {"useVT", TElementKind::Plain, {Field<TCNC1, &TCNC1::GetTxVT, &TCNC1::SetTxVT>("mask")}},
    ConfigQTM,
    {"GSM_Control", TElementKind::WithGsm, {Field<TCNC1, &TCNC1::GetGSM_ControlEnbl, &TCNC1::SetGSM_ControlEnbl>("mask")}},
    {"GSM_TX", TElementKind::WithGsm, {Field<TCNC1, &TCNC1::GetGSM_CIDTX, &TCNC1::SetGSM_CIDTX>("mask")}},
};

constexpr TElementRule FiveLoopElements[] = {
    Loops,
    {"devTX", TElementKind::Plain, {Param<prmDevTX>("ID")}},
    {"SlaveBus", TElementKind::Plain, {Field<TDevice, &TDevice::GetBusID, &TDevice::SetBusID>("BusID")}},
    ConfigQTM,
    {"GSM_Control", TElementKind::WithGsm, {Field<TPPK5, &TPPK5::GetGSM_ControlEnbl, &TPPK5::SetGSM_ControlEnbl>("mask")}},
    {"GSM_TX", TElementKind::WithGsm, {Field<TPPK5, &TPPK5::GetGSM_CIDTX, &TPPK5::SetGSM_CIDTX>("mask")}},
};

constexpr TElementRule FireCommElements[] = {
    Loops,
    {"rele", TElementKind::Plain, {Param<prmRele>("AlarmFire")}},
    {"OPsCheck", TElementKind::Plain, {Param<prmOPsCheck>("mask")}},
    {"buzzer", TElementKind::Plain, {Field<TDevice, &TDevice::GetUseBuzzer, &TDevice::SetUseBuzzer>("Value")}},
    {"useVT", TElementKind::Plain, {Field<TZK1, &TZK1::GetTxVT, &TZK1::SetTxVT>("mask")}},
    ConfigQTM,
    {"GSM_Control", TElementKind::WithGsm, {Field<TZK1, &TZK1::GetGSM_ControlEnbl, &TZK1::SetGSM_ControlEnbl>("mask")}},
    {"GSM_TX", TElementKind::WithGsm, {Field<TZK1, &TZK1::GetGSM_CIDTX, &TZK1::SetGSM_CIDTX>("mask")}},
};

// The attributes of a zone, by position; position 0 is the loop number.
using TZoneGet = int32_t (*)(TDevice&, uint8_t);
using TZoneSet = void (*)(TDevice&, uint8_t, int32_t);

// Unlike TAttrRule, Get has no default and is called without a test, so each row must supply one.
// A row with a null Set is written but not applied; it still has to stay in the table, as it holds
// the position of the attributes after it. In SmallZone, dropping PartID would move tactics from
// position 2 to 1.
struct TZoneRule {
    std::string_view Name;
    TZoneGet Get;
    TZoneSet Set; // nullptr: not read
};

// The loop number has no setter because ApplyZones reads it itself, to choose the loop the other
// attributes go to.
constexpr TZoneRule ZoneID{"ID", [](TDevice&, uint8_t n) -> int32_t { return n; }, nullptr};
constexpr TZoneGet GetPart = [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfPart(n); };
constexpr TZoneGet GetType = [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfType(n); };
constexpr TZoneGet GetRearm = [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfRearm(n); };
constexpr TZoneGet GetCID = [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfCID(n); };
constexpr TZoneSet SetType = [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfType(n, Low8(v)); };
constexpr TZoneSet SetCID = [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfCID(n, Low8(v)); };

constexpr TZoneRule EightLoopZone[] = {
    ZoneID,
    {"PartID", GetPart, [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfPart(n, Low8(v)); }},
    {"tactics", GetType, SetType},
    {"rearm", GetRearm, [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfRearm(n, Low8(v)); }},
    {"CID", GetCID, SetCID},
    {"TimeIn", [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfDelay(n, false); },
     [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfDelay(n, false, Low8(v)); }},
    {"TimeOut", [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfDelay(n, true); },
     [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfDelay(n, true, Low8(v)); }},
    {"FireReCheck", [](TDevice& d, uint8_t n) -> int32_t { return d.GetShlfFireReCheck(n); },
     [](TDevice& d, uint8_t n, int32_t v) { d.SetShlfFireReCheck(n, Low8(v)); }},
};

// The five-loop panel and the fire communicator keep only type and event of their loops.
constexpr TZoneRule SmallZone[] = {
    ZoneID,
    {"PartID", GetPart, nullptr},
    {"tactics", GetType, SetType},
    {"rearm", GetRearm, nullptr},
    {"CID", GetCID, SetCID},
};

// Everything the generic writer and reader need to know about a model. Supporting another model
// means a new format, a case in FormatOf and a device that CreateDevice can make.
struct TModelFormat {
    std::span<const TElementRule> Elements;
    std::span<const TZoneRule> Zone;
    uint8_t LoopCount;
    bool GsmByDevTX; // the GSM part is required by devTX, not announced by configQTM
};

constexpr TModelFormat EightLoopFormat{EightLoopElements, EightLoopZone, LoopCount8, true};
constexpr TModelFormat ConcentratorFormat{ConcentratorElements, {}, 0, false};
constexpr TModelFormat FiveLoopFormat{FiveLoopElements, SmallZone, TPPK5::LoopCount, false};
constexpr TModelFormat FireCommFormat{FireCommElements, SmallZone, TZK1::LoopCount, false};

// Several codes may share a format. A null result means the model has no file format: WriteDevice
// then stops after the ID and name, and LoadDeviceDocument refuses the file.
const TModelFormat* FormatOf(uint8_t Code)
{
    switch (Code) {
    case devPPKP:
    case devPPKN:
    case devPPKNA: return &EightLoopFormat;
    case devCNC1: return &ConcentratorFormat;
    case devPPK5: return &FiveLoopFormat;
    case devZK1: return &FireCommFormat;
    default: return nullptr;
    }
}

// ---- Writing ----

std::unique_ptr<TXmlElement> NewConfigRoot()
{
    // Both kinds of file start from this root, so FileID does not tell them apart; a load goes by
    // the elements it finds below the root.
    auto root = std::make_unique<TXmlElement>("config");
    root->SetAttrInt("version", 1);
    root->SetAttrText("firmName", "Korvenal");
    root->SetAttrText("FileID", "8");
    return root;
}

void WriteAttrs(TXmlElement& E, const TElementRule& Rule, TDevice& Dev)
{
    for (const TAttrRule& a : Rule.Attrs)
        if (a.Get)
            E.SetAttrInt(std::string(a.Name), a.Get(Dev));
}

void WriteDevice(TXmlElement& Root, TDevice& Dev)
{
    TXmlElement& device = Root.AddChild("device");
    // ID has to be set first: the load takes it as attribute 0 of the device element, not by name.
    device.SetAttrInt("ID", Dev.DevType);
    // The bound check keeps a type beyond DeviceList from indexing past its end; such a device
    // gets an empty name.
    device.SetAttrText("name", Dev.DevType < DeviceList.size() ? DeviceList[Dev.DevType].Name : std::string_view{});
    const TModelFormat* format = FormatOf(Dev.DevType);
    if (!format)
        return;
    const bool gsm = Dev.GetTxGSM() != 0;
    for (const TElementRule& rule : format->Elements) {
        switch (rule.Kind) {
        case TElementKind::Loops: {
            TXmlElement& loops = device.AddChild(std::string(rule.Name));
            // Loops are numbered from 1. The counter is a uint8_t compared with <=, so a LoopCount
            // of 255 would make it wrap to 0 and run on; counts must stay below that.
            for (uint8_t n = 1; n <= format->LoopCount; ++n) {
                TXmlElement& zone = loops.AddChild("zone");
                for (const TZoneRule& z : format->Zone)
                    zone.SetAttrInt(std::string(z.Name), z.Get(Dev, n));
            }
            break;
        }
        case TElementKind::ConfigQTM:
            // The settings come from the global GSM buffers rather than from Dev, and are nested
            // as a CFG element inside configQTM, where ParseCfg looks for it.
            if (gsm)
                device.AddChild(std::string(rule.Name)).Attach(BuildCfgNode());
            break;
        case TElementKind::WithGsm:
            if (gsm)
                WriteAttrs(device.AddChild(std::string(rule.Name)), rule, Dev);
            break;
        case TElementKind::Plain:
            WriteAttrs(device.AddChild(std::string(rule.Name)), rule, Dev);
            break;
        }
    }
}

// ---- Reading ----

void ApplyAttrs(const TXmlNode* E, const TElementRule& Rule, TDevice& Dev)
{
    // The index k serves as both table slot and attribute position. The setter runs whether or not
    // the file has that attribute, so a missing one stores what XmlAttrInt answers for it and does
    // not keep the default.
    for (size_t k = 0; k < Rule.Attrs.size(); ++k)
        if (Rule.Attrs[k].Set)
            Rule.Attrs[k].Set(Dev, XmlAttrInt(E, static_cast<int>(k)));
}

// Loops without a zone element keep the values from SetDefaults, and where an id occurs twice the
// later zone wins.
void ApplyZones(const TXmlNode* Device, const TModelFormat& Format, TDevice& Dev)
{
    const TXmlNode* loops = XmlFindByName(Device, "loops");
    if (!loops)
        return;
    for (const TXmlNode* zone : loops->Children()) {
        if (!zone->IsElement() || zone->Name() != "zone")
            continue;
        const int32_t id = XmlAttrInt(zone, 0);
        // The range is tested on the full integer before the cast to uint8_t; otherwise an id of
        // 257 would be taken as loop 1.
        if (id < 1 || id > Format.LoopCount)
            continue;
        for (size_t k = 0; k < Format.Zone.size(); ++k)
            if (Format.Zone[k].Set)
                Format.Zone[k].Set(Dev, static_cast<uint8_t>(id), XmlAttrInt(zone, static_cast<int>(k)));
    }
}

// Everything a load may change, put back unless the load completes.
class TLoadGuard {
public:
    // The shared_ptr keeps the previous device alive while CurrentDevice points to the new one, so
    // the destructor can put the same object back.
    TLoadGuard()
        : FDevice(CurrentDevice.get()), FGprsTexts(GprsFields().GprsTexts()), FGsmTxLength(GsmTxLength)
    {
        // The sizes come from the member arrays, so each must match its global buffer, and they
        // must remain arrays: sizeof on a pointer would copy a few bytes only.
        std::memcpy(FImage, ConfigTxBuffer, sizeof FImage);
        std::memcpy(FGsm, GsmTxBuffer, sizeof FGsm);
        std::memcpy(FSms, SmsTxBuffer, sizeof FSms);
        std::memcpy(FGprs, GprsTxBuffer, sizeof FGprs);
    }
    // A copy would run the restore a second time, possibly over a load that was committed through
    // the other object.
    TLoadGuard(const TLoadGuard&) = delete;
    TLoadGuard& operator=(const TLoadGuard&) = delete;
    ~TLoadGuard()
    {
        if (FDone)
            return;
        CurrentDevice = FDevice;
        std::memcpy(ConfigTxBuffer, FImage, sizeof FImage);
        std::memcpy(GsmTxBuffer, FGsm, sizeof FGsm);
        std::memcpy(SmsTxBuffer, FSms, sizeof FSms);
        std::memcpy(GprsTxBuffer, FGprs, sizeof FGprs);
        GsmTxLength = FGsmTxLength;
        // A destructor is noexcept by default, so an exception leaving it would end the program,
        // all the more during the unwinding this guard exists for. The texts are set again only if
        // they differ.
        try {
            if (!(GprsFields().GprsTexts() == FGprsTexts))
                GprsFields().SetGprsTexts(FGprsTexts);
        } catch (...) {
        }
    }
    void Commit() { FDone = true; }

private:
    std::shared_ptr<TDevice> FDevice;
    TGprsTexts FGprsTexts;
    uint8_t FImage[BufferSize];
    uint8_t FGsm[GsmTxBufferSize];
    uint8_t FSms[SmsTxBufferSize];
    uint8_t FGprs[GprsTxBufferSize];
    uint8_t FGsmTxLength;
    bool FDone = false;
};

// Answers the device code, or cfgLoadFailed. Up to the guard nothing global is touched, so the
// early returns need no restore; after it, any return or exception before Commit brings the old
// state back. LeftOut is written on success alone.
uint8_t LoadDeviceDocument(const TXmlDocument& Doc, int* LeftOut)
{
    const TXmlNode* root = Doc.DocumentElement();
    if (!root || XmlAttrIntByName(root, "FileID") != cfgFileID)
        return cfgLoadFailed;
    const TXmlNode* device = XmlFindByName(root, "device");
    if (!device)
        return cfgLoadFailed;
    // Just the low byte of the ID counts, as with the other numbers from a file.
    const uint8_t code = Low8(XmlAttrInt(device, 0));
    const TModelFormat* format = FormatOf(code);
    if (!format)
        return cfgLoadFailed;

    TLoadGuard guard;
    const std::shared_ptr<TDevice> dev = CreateDevice(code);
    if (!dev)
        return cfgLoadFailed;
    // The new device becomes current before its defaults and values are set. Defaults come first,
    // so that elements missing from the file end with default values instead of leftovers of the
    // previous device.
    CurrentDevice = dev;
    dev->SetDefaults();

    ApplyZones(device, *format, *dev);
    for (const TElementRule& rule : format->Elements)
        if (rule.Kind == TElementKind::Plain)
            if (const TXmlNode* e = XmlFindByName(device, rule.Name))
                ApplyAttrs(e, rule, *dev);

    const TXmlNode* qtm = XmlFindByName(device, "configQTM");
    int left = 0;
    // This has to follow the plain elements, because devTX is one of them and GetTxGSM is asked
    // here. With GSM in use, a missing or unreadable configQTM fails the whole load; without it, a
    // configQTM in the file is ignored.
    if (format->GsmByDevTX) {
        if (dev->GetTxGSM() && !(qtm && ReadCfgNode(qtm, &left)))
            return cfgLoadFailed;
    } else if (qtm) {
        // For the other models the mere presence of configQTM switches GSM on. The GSM_Control and
        // GSM_TX elements are applied after it, and are passed over when it is absent.
        dev->SetTxGSM(1);
        if (!ReadCfgNode(qtm, &left))
            return cfgLoadFailed;
        for (const TElementRule& rule : format->Elements)
            if (rule.Kind == TElementKind::WithGsm)
                if (const TXmlNode* e = XmlFindByName(device, rule.Name))
                    ApplyAttrs(e, rule, *dev);
    }
    guard.Commit();
    if (LeftOut)
        *LeftOut = left;
    return code;
}

// The five records of a CID_Destinations element; texts held to 30 characters.
TGsmRecords ReadDestinations(const TXmlNode* Destinations)
{
    TGsmRecords recs;
    for (int k = 0; k < gsmRecordCount; ++k) {
        // Records are found by name, Dest1 for slot 0 up to Dest5 for slot 4, so gaps survive a
        // save and load: with slots 0 and 2 in use, the file has Dest1 and Dest3.
        const std::string name = "Dest" + std::to_string(k + 1);
        const TXmlNode* d = XmlFindByName(Destinations, name);
        if (!d)
            continue;
        TGsmRecord& r = recs[static_cast<size_t>(k)];
        r.Present = true;
        r.trySIMProt = Low8(XmlAttrInt(d, 0));
        // The cut is made on the UTF-8 text, before the conversion to the ANSI form the records
        // hold.
        r.PhOrHst = Utf8ToAnsi(Utf8Left(XmlAttrText(d, 1), gsmMaxText));
    }
    return recs;
}

// The GSM settings of a CFG element, checked completely before anything is changed.
struct TCfgContent {
    int32_t DeviceNum = 0;
    TGsmRecords Records;
    std::optional<std::vector<TSmsEntry>> Sms;
    bool HasGprs = false;
    std::optional<std::array<std::string, 3>> Sim1, Sim2;
};

std::optional<std::array<std::string, 3>> ReadSim(const TXmlNode* Cfg, std::string_view Name)
{
    const TXmlNode* sim = XmlFindByName(Cfg, Name);
    if (!sim)
        return std::nullopt;
    // Positions 0, 1 and 2 are APN, user and password, in the order BuildCfgNode writes them.
    return std::array<std::string, 3>{std::string(XmlAttrText(sim, 0)), std::string(XmlAttrText(sim, 1)),
                                      std::string(XmlAttrText(sim, 2))};
}

std::optional<TCfgContent> ParseCfg(const TXmlNode* Node)
{
    const TXmlNode* cfg = XmlFindByName(Node, "CFG");
    if (!cfg)
        return std::nullopt;
    TCfgContent c;
    c.DeviceNum = XmlAttrIntByName(cfg, "DeviceNum");
    if (const TXmlNode* dest = XmlFindByName(cfg, "CID_Destinations"))
        c.Records = ReadDestinations(dest);
    if (const TXmlNode* list = XmlFindByName(cfg, "SMS_List")) {
        std::vector<TSmsEntry> entries;
        int examined = 0;
        for (const TXmlNode* n : list->Children()) {
            // The limit counts every child looked at, including those that are not SMS elements
            // and are skipped below.
            if (examined++ == smsMaxEntries)
                break;
            if (!n->IsElement() || n->Name() != "SMS")
                continue;
            TSmsEntry e;
            // Partition is attribute 0, type 1 and phone 2, matching the order in
            // WriteSmsListNode. One unreadable phone rejects the complete CFG, not just that
            // entry.
            e.Type = Low8(XmlAttrInt(n, 1));
            e.Partition = Low8(XmlAttrInt(n, 0));
            if (!HexToBytes(XmlAttrText(n, 2), e.Phone))
                return std::nullopt;
            entries.push_back(e);
        }
        c.Sms = std::move(entries);
    }
    if (XmlFindByName(cfg, "GPRS_Settings")) {
        c.HasGprs = true;
        c.Sim1 = ReadSim(cfg, "SIM1");
        c.Sim2 = ReadSim(cfg, "SIM2");
    }
    return c;
}

// Answers how many destinations did not fit block 2 and were left out.
int ApplyCfg(const TCfgContent& C)
{
    // Defaults go in first, since the steps below overwrite parts of the same block.
    GSM_SetDefaults();
    // The number is stored high byte first: 1234 becomes 4 and 210, and BuildCfgNode gets it back
    // as 4 * 256 + 210. Numbers above 65535 lose their upper bits.
    GsmTxBuffer[TGsmBlock::ofsDeviceNum] = Low8(C.DeviceNum / 256);
    GsmTxBuffer[TGsmBlock::ofsDeviceNum + 1] = Low8(C.DeviceNum);
    int stored = 0;
    GSM_WriteRecords(C.Records, &stored);
    if (C.Sms) {
        SMS_SetDefaults();
        SMS_WriteEntries(*C.Sms);
        GsmBlock.UseSMS() = C.Sms->empty() ? 0 : 1;
    }
    if (C.HasGprs) {
        GsmBlock.UseGPRS() = 1;
        // Starting from the present texts means that a SIM missing from the file keeps its own.
        TGprsTexts t = GprsFields().GprsTexts();
        if (C.Sim1) {
            t.APN1 = (*C.Sim1)[0];
            t.User1 = (*C.Sim1)[1];
            t.Pass1 = (*C.Sim1)[2];
        }
        if (C.Sim2) {
            t.APN2 = (*C.Sim2)[0];
            t.User2 = (*C.Sim2)[1];
            t.Pass2 = (*C.Sim2)[2];
        }
        GprsFields().SetGprsTexts(GPRS_Limit(t));
        // The buffer is filled from the texts read back from the fields, so that both hold the
        // same limited version.
        GPRS_UpdateTX_Buffer(GprsFields().GprsTexts());
    }
    return gsmRecordCount - stored;
}

// Needs no guard: the single change, GSM_WriteRecords, comes after all the checks that can refuse
// the file. Unlike ApplyCfg it does not reset the GSM block or write the device number, SMS or
// GPRS settings.
bool LoadGsmDestinationsDocument(const TXmlDocument& Doc, int* LeftOut)
{
    const TXmlNode* root = Doc.DocumentElement();
    if (!root || XmlAttrIntByName(root, "FileID") != cfgFileID)
        return false;
    const TXmlNode* qtm = XmlFindByName(root, "configQTM");
    if (!qtm)
        return false;
    const TXmlNode* dest = XmlFindByName(qtm, "CID_Destinations");
    if (!dest)
        return false;
    // Destinations that do not fit the 150 bytes of the block are left out, the later ones with them.
    int stored = 0;
    GSM_WriteRecords(ReadDestinations(dest), &stored);
    if (LeftOut)
        *LeftOut = gsmRecordCount - stored;
    return true;
}

} // namespace

// ---- GSM part ----

void WriteCidDestinationsNode(TXmlElement& Parent)
{
    TXmlElement& list = Parent.AddChild("CID_Destinations");
    const TGsmRecords recs = GSM_ReadRecords();
    for (size_t k = 0; k < recs.size(); ++k) {
        const TGsmRecord& r = recs[k];
        if (!r.Present)
            continue;
        TXmlElement& d = list.AddChild("Dest" + std::to_string(k + 1));
        d.SetAttrInt("trySIMProt", r.trySIMProt);
        // An empty text is left out, which is possible without shifting a position because PhOrHst
        // is the last attribute.
        if (!r.PhOrHst.empty())
            d.SetAttrText("PhOrHst", AnsiToUtf8(r.PhOrHst));
    }
}

void WriteSmsListNode(TXmlElement& Parent)
{
    TXmlElement& list = Parent.AddChild("SMS_List");
    for (const TSmsEntry& e : SMS_ReadEntries()) {
        TXmlElement& sms = list.AddChild("SMS");
        sms.SetAttrInt("PartID", e.Partition);
        sms.SetAttrInt("cfg", e.Type);
        sms.SetAttrText("pdu", BytesToHex(e.Phone));
    }
}

// The caller owns the returned element; WriteDevice hands it on to configQTM. SMS and GPRS parts
// appear only while their flags in the GSM block are set, and with GPRS both SIMs are written even
// if their texts are empty.
std::unique_ptr<TXmlElement> BuildCfgNode()
{
    auto cfg = std::make_unique<TXmlElement>("CFG");
    cfg->SetCompact(true);
    cfg->SetAttrInt("DeviceNum", GsmTxBuffer[TGsmBlock::ofsDeviceNum] * 256 + GsmTxBuffer[TGsmBlock::ofsDeviceNum + 1]);
    WriteCidDestinationsNode(*cfg);
    if (GsmBlock.UseSMS() != 0)
        WriteSmsListNode(*cfg);
    if (GsmBlock.UseGPRS() != 0) {
        const TGprsTexts t = GprsFields().GprsTexts();
        TXmlElement& gprs = cfg->AddChild("GPRS_Settings");
        auto sim = [&gprs](const char* Name, const std::string& APN, const std::string& User, const std::string& Pass) {
            TXmlElement& s = gprs.AddChild(Name);
            s.SetAttrText("APN", APN);
            s.SetAttrText("user", User);
            s.SetAttrText("password", Pass);
        };
        sim("SIM1", t.APN1, t.User1, t.Pass1);
        sim("SIM2", t.APN2, t.User2, t.Pass2);
    }
    return cfg;
}

// Parsing finishes before ApplyCfg starts, so a false result means that no setting was changed and
// LeftOut was not written.
bool ReadCfgNode(const TXmlNode* Node, int* LeftOut)
{
    const std::optional<TCfgContent> c = ParseCfg(Node);
    if (!c)
        return false;
    const int left = ApplyCfg(*c);
    if (LeftOut)
        *LeftOut = left;
    return true;
}

// Gives 16 digits, the high half of each byte first: 0x2F becomes "2F".
std::string BytesToHex(std::span<const uint8_t, 8> Bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : Bytes) {
        out += Digits[b >> 4];
        out += Digits[b & 0x0F];
    }
    return out;
}

// Text needs at least 15 digits. With exactly 15 the last byte comes from a single digit, so a
// final "F" gives 0x0F; with 14 the eighth pair is empty and the answer is false. Characters after
// the 16th are ignored.
bool HexToBytes(std::string_view Text, std::span<uint8_t, 8> Dest)
{
    std::array<uint8_t, 8> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::string_view pair = 2 * i < Text.size() ? Text.substr(2 * i, 2) : std::string_view{};
        if (pair.empty())
            return false;
        int v = 0;
        for (char c : pair) {
            const int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        bytes[i] = static_cast<uint8_t>(v);
    }
    // Dest is written once all eight bytes have been read, so it is unchanged on failure.
    std::copy(bytes.begin(), bytes.end(), Dest.begin());
    return true;
}

std::string GsmDestinationsFileText()
{
    const auto root = NewConfigRoot();
    WriteCidDestinationsNode(root->AddChild("configQTM"));
    return XmlDocumentText(*root);
}

void SaveGsmDestinationsFile(const std::filesystem::path& FileName)
{
    // The text is built completely before SaveTextFile is called, so an exception while building
    // it cannot touch the file.
    SaveTextFile(FileName, GsmDestinationsFileText());
}

// LeftOut is cleared first so that a failed load reports 0. Exceptions, from the parser or from
// memory running out, become a plain false.
bool LoadGsmDestinationsText(std::string_view Xml, int* LeftOut)
{
    if (LeftOut)
        *LeftOut = 0;
    try {
        TXmlDocument doc;
        return XmlParse(doc, Xml) && LoadGsmDestinationsDocument(doc, LeftOut);
    } catch (...) {
        return false;
    }
}

bool LoadGsmDestinationsFile(const std::filesystem::path& FileName, int* LeftOut)
{
    if (LeftOut)
        *LeftOut = 0;
    try {
        TXmlDocument doc;
        return XmlLoadFile(doc, FileName) && LoadGsmDestinationsDocument(doc, LeftOut);
    } catch (...) {
        return false;
    }
}

// ---- Configuration file ----

std::string DeviceFileText()
{
    const auto root = NewConfigRoot();
    // The local shared_ptr holds the device for the whole write. With no current device the result
    // is a bare config root, which LoadDeviceText refuses for lack of a device element.
    if (const std::shared_ptr<TDevice> dev = CurrentDevice.get())
        WriteDevice(*root, *dev);
    return XmlDocumentText(*root);
}

void SaveDeviceFile(const std::filesystem::path& FileName)
{
    SaveTextFile(FileName, DeviceFileText());
}

uint8_t LoadDeviceText(std::string_view Xml, int* LeftOut)
{
    if (LeftOut)
        *LeftOut = 0;
    // If LoadDeviceDocument throws, its guard has already restored the old settings by the time
    // the handler runs, so the caller sees cfgLoadFailed and an unchanged device.
    try {
        TXmlDocument doc;
        return XmlParse(doc, Xml) ? LoadDeviceDocument(doc, LeftOut) : cfgLoadFailed;
    } catch (...) {
        return cfgLoadFailed;
    }
}

uint8_t LoadDeviceFile(const std::filesystem::path& FileName, int* LeftOut)
{
    if (LeftOut)
        *LeftOut = 0;
    try {
        TXmlDocument doc;
        return XmlLoadFile(doc, FileName) ? LoadDeviceDocument(doc, LeftOut) : cfgLoadFailed;
    } catch (...) {
        return cfgLoadFailed;
    }
}
