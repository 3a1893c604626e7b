/*
 * Formats short UI strings that pair a language text with a value by joining fixed separators
 * around the parts. The Build functions take every part as an argument. The wrappers below fetch
 * the label with LookupText for the current language and pass it to the matching Build function.
 * Nothing goes through printf-style formatting, so a label containing '%' is copied as it is.
 */
#include "i18n/composite_text.h"

#include "i18n/language_text.h"

namespace qv {
namespace {

// Appends the parts in order; an empty part adds nothing, so a missing language text leaves only
// the separators, e.g. ": v1.2".
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace

std::string BuildVersionLine(std::string_view label, std::string_view version) {
  return Join({label, ": v", version});
}

std::string BuildFirmwareLine(std::string_view label, std::string_view major, std::string_view minor) {
  return Join({label, ": V", major, ".", minor});
}

std::string BuildAboutVersionLine(std::string_view label, std::string_view major, std::string_view minor) {
  return Join({label, ": v", major, ".", minor});
}

std::string BuildUpdateQuestion(std::string_view label, std::string_view version,
                                std::string_view question, bool lower_case_v) {
  // lower_case_v only picks the letter, and unlike the version lines there is no space after the
  // colon: ("New", "2.1", "Update?", false) gives "New:V2.1, Update?".
  return Join({label, lower_case_v ? ":v" : ":V", version, ", ", question});
}

std::string BuildFirmwareUpdateQuestion(std::string_view label, std::string_view major,
                                        std::string_view minor, std::string_view question,
                                        bool lower_case_v) {
  return Join({label, lower_case_v ? ":v" : ":V", major, ".", minor, ", ", question});
}

std::string BuildProgressLine(std::string_view label, int percent) {
  return Join({label, ": ", std::to_string(percent), "%"});
}

std::string BuildSensorHelp(const std::array<std::string, 8>& t) {
  return Join({t[0], "\n", t[1], "\n", t[2], "\n", t[3], "\n\n", t[4], "\n", t[5], "\n\n", t[6], "\n", t[7]});
}

std::string BuildSleepItem(int minutes, std::string_view unit) {
  return Join({std::to_string(minutes), " ", unit});
}

std::string SoftwareVersionLine(std::string_view version) {
  return BuildVersionLine(LookupText(text_id::kSoftwareVersion), version);
}

std::string FirmwareLine(bool receiver, std::string_view major, std::string_view minor) {
  return BuildFirmwareLine(LookupText(receiver ? text_id::kReceiverFirmware : text_id::kMouseFirmware),
                           major, minor);
}

std::string ProgressLine(int label_id, int percent) {
  return BuildProgressLine(LookupText(label_id), percent);
}

std::string SensorHelpText() {
  std::array<std::string, 8> texts;
  // Texts are fetched in the order of kSensorHelp, which is not ascending: t[4] is text 507, and
  // the blank lines of BuildSensorHelp fall after the fourth and sixth texts.
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = LookupText(text_id::kSensorHelp[i]);
  return BuildSensorHelp(texts);
}

std::string SleepItem(int minutes) { return BuildSleepItem(minutes, LookupText(text_id::kSleepUnit)); }

}  // namespace qv
