/*
 * Gives the file tests a known starting state and the helpers to save, load and compare. The
 * program keeps its state in global buffers, CurrentDevice and the GPRS fields, so FilesTest
 * resets these before and after each test. TProgramState copies that state, so that a test can
 * take one before and one after a load and compare them. SaveDevice and SaveGsm write through the
 * program's own savers and then have xmllint check the file.
 */
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Devices.h"
#include "FileOps.h"
#include "FormGprs.h"
#include "FormSMS.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"
#include "QTMGSM.h"

// A GPRS window stand-in that counts how often its texts are replaced.
class TCountingGprsFields : public IGprsFields {
public:
    TGprsTexts GprsTexts() const override { return Texts; }
    // Cuts the texts with GPRS_Limit before keeping them. The count shows a replacement even when
    // the new texts equal the old ones.
    void SetGprsTexts(const TGprsTexts& T) override
    {
        Texts = GPRS_Limit(T);
        ++Sets;
    }
    // Open to the tests, which can fill it directly without raising Sets.
    TGprsTexts Texts;
    int Sets = 0;
};

// Everything a load may change.
struct TProgramState {
    // Holding a reference keeps the old device alive, so a new one cannot get the same address and
    // compare equal.
    std::shared_ptr<TDevice> Device;
    // Whole buffers, not just their used lengths, so a stray write behind a block is seen.
    std::vector<uint8_t> Image, Gsm, Sms, Gprs;
    uint8_t GsmLength;
    TGprsTexts Texts;

    static TProgramState Take()
    {
        // The order has to follow the members: the four buffers share one type, so swapping two
        // would still compile.
        return {CurrentDevice.get(),
                {ConfigTxBuffer, ConfigTxBuffer + BufferSize},
                {GsmTxBuffer, GsmTxBuffer + GsmTxBufferSize},
                {SmsTxBuffer, SmsTxBuffer + SmsTxBufferSize},
                {GprsTxBuffer, GprsTxBuffer + GprsTxBufferSize},
                GsmTxLength,
                GprsFields().GprsTexts()};
    }
    bool operator==(const TProgramState&) const = default;
};

// Zeroed buffers, no model, the built-in GPRS store, and a folder of its own for files.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterized tests contain a slash, which would make subfolders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        // One folder per process: test programs of other builds may run at the same time.
        Dir = std::filesystem::temp_directory_path() / "quillmar-files-tests" / (name + "." + std::to_string(getpid()));
        // An earlier process with the same id may have left files here.
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override
    {
        Reset();
        // With an error code a failed removal does not throw in a test that has already finished.
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    static void Reset()
    {
        std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
        std::memset(GsmTxBuffer, 0, sizeof GsmTxBuffer);
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
        GsmTxLength = 0;
        SmsListValid = false;
        SetGprsFields(nullptr);
        GprsFields().SetGprsTexts({});
        CurrentDevice = nullptr;
    }

    static std::string ReadAll(const std::filesystem::path& P)
    {
        // Binary mode, so CRLF reaches the comparison as it is in the file.
        std::ifstream f(P, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static void WriteAll(const std::filesystem::path& P, const std::string& Text)
    {
        std::ofstream f(P, std::ios::binary | std::ios::trunc);
        f << Text;
    }

    // The independent check: every file the tests write must parse with libxml2's xmllint.
    static void ExpectWellFormed(const std::filesystem::path& P)
    {
#ifdef XMLLINT_PATH
        // xmllint reports on stderr; the redirection brings that into the pipe for the failure
        // message.
        const std::string cmd = std::string(XMLLINT_PATH) + " --noout '" + P.string() + "' 2>&1";
        std::FILE* pipe = popen(cmd.c_str(), "r");
        // ASSERT needs a function returning void, and it leaves this helper alone: SaveDevice and
        // SaveGsm still return their path.
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        // The output is read to its end first; pclose then waits for xmllint and gives its wait
        // status, 0 when it exited with 0.
        const int rc = pclose(pipe);
        EXPECT_EQ(rc, 0) << "xmllint refuses " << P << ":\n" << out;
#else
        // Without xmllint the tests fail instead of silently dropping the check.
        FAIL() << "xmllint was not found when the tests were configured";
#endif
    }

    std::filesystem::path SaveDevice(const std::string& Name = "device.cf8")
    {
        const auto p = Dir / Name;
        SaveDeviceFile(p);
        ExpectWellFormed(p);
        return p;
    }
    std::filesystem::path SaveGsm(const std::string& Name = "gsm.cf8")
    {
        const auto p = Dir / Name;
        SaveGsmDestinationsFile(p);
        ExpectWellFormed(p);
        return p;
    }

    // A model at its factory defaults as CurrentDevice.
    static std::shared_ptr<TDevice> UseModel(int Code)
    {
        auto d = CreateDevice(Code);
        CurrentDevice = d;
        d->SetDefaults();
        return d;
    }

    // Block 2 from byte 0 on.
    static void PutBlock2(const std::vector<uint8_t>& Bytes) { std::copy(Bytes.begin(), Bytes.end(), GsmTxBuffer); }
    // Taking the array by reference deduces N and keeps plain pointers out. From + Count must not
    // exceed N.
    template <size_t N>
    static std::vector<uint8_t> Bytes(const uint8_t (&Buf)[N], size_t From, size_t Count)
    {
        return {Buf + From, Buf + From + Count};
    }

    // A configuration file around the given device element content.
    static std::string CfgDoc(const std::string& Device, const std::string& RootAttrs = R"(version="1" firmName="Korvenal" FileID="8")",
                              const std::string& Root = "config")
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<" + Root + " " + RootAttrs + ">" + Device + "</" + Root + ">";
    }

    std::filesystem::path Dir;
};

// The block of the example: device number 1, switches off, one destination +12345 (3 attempts, SIM 2, CSD).
inline const std::vector<uint8_t> ExampleBlock2 = {0x7E, 0x15, 0x57, 0x02, 0x00, 0x01, 0x00, 0x00, 0x07, 0x71, 0x2B,
                                                   0x31, 0x32, 0x33, 0x34, 0x35, 0x00, 0x00, 0x00, 0x00, 0xE3};
