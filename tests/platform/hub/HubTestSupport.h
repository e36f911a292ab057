#pragma once
// A private download base per test and an in-memory user-defaults store.
#include "platform/core/Defaults.h"
#include "platform/hub/WhisperModelRepository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace test_hub {

namespace fs = std::filesystem;

// The checkpoint repository the download tests serve, and the name it is presented under.
inline const std::string tinyRepo = "openai/whisper-tiny";
inline const std::string presented(platform::hub::WhisperModelRepository::name);

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::core::Defaults::setStandard(platform::core::Defaults::inMemory());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::temp_directory_path() /
               ("zeduv-hub-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every regular file below a folder, relative to it, sorted.
    static std::vector<std::string> filesBelow(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        if (!fs::exists(folder, ec)) return out;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path base;
};

}  // namespace test_hub
