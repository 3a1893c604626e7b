#pragma once
// Texts built from a language text and a value. The Build functions take the parts; the
// functions without "Build" look their language texts up in the current language.

#include <array>
#include <string>
#include <string_view>

namespace qv {

namespace text_id {
constexpr int kAboutVersion = 16;
constexpr int kSoftwareVersion = 17;
constexpr int kSleepUnit = 537;
constexpr int kMouseFirmware = 551;
constexpr int kReceiverFirmware = 552;
constexpr int kLatestVersion = 582;
constexpr int kUpdateQuestion = 583;
constexpr int kProgressFirst = 590;  // 590 to 593: the download and flashing stages
constexpr std::array<int, 8> kSensorHelp = {503, 505, 506, 509, 507, 508, 511, 512};
}  // namespace text_id

// "%s: v%s": software version line, update status with the latest version.
std::string BuildVersionLine(std::string_view label, std::string_view version);
// "%s: V%s.%s": firmware version line (major digit, two minor digits).
std::string BuildFirmwareLine(std::string_view label, std::string_view major, std::string_view minor);
// "%s: v%s.%s": the About window's version line.
std::string BuildAboutVersionLine(std::string_view label, std::string_view major, std::string_view minor);
// "%s:V%s, %s" (or "%s:v%s, %s" with lower_case_v): the software update question.
std::string BuildUpdateQuestion(std::string_view label, std::string_view version,
                                std::string_view question, bool lower_case_v);
// "%s:V%s.%s, %s" (or with a small v): the firmware update question.
std::string BuildFirmwareUpdateQuestion(std::string_view label, std::string_view major,
                                        std::string_view minor, std::string_view question,
                                        bool lower_case_v);
// "%s: %d%%"
std::string BuildProgressLine(std::string_view label, int percent);
// "%s\n%s\n%s\n%s\n\n%s\n%s\n\n%s\n%s"
std::string BuildSensorHelp(const std::array<std::string, 8>& texts);
// "%d %s": one item of the sleep-time list.
std::string BuildSleepItem(int minutes, std::string_view unit);

// With the texts of the current language.
std::string SoftwareVersionLine(std::string_view version);            // text 17
std::string FirmwareLine(bool receiver, std::string_view major, std::string_view minor);  // 551/552
std::string ProgressLine(int label_id, int percent);                  // 590..593
std::string SensorHelpText();
std::string SleepItem(int minutes);                                   // text 537

}  // namespace qv
