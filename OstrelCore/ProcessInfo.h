#pragma once
// Device facts, each read once on first use. The names are those of the system controls
// the recognizer asks for; Linux has no such controls, so each name is answered from the
// nearest Linux source (see stringFromSysctl).
#include <string>

namespace ostrelcore::ProcessInfo {

// The value of a named system control as text:
//   machdep.cpu.brand_string  "model name" of /proc/cpuinfo
//   machdep.cpu.vendor        "vendor_id" of /proc/cpuinfo
//   machdep.cpu.family        "cpu family" of /proc/cpuinfo
//   machdep.cpu.core_count    physical cores (distinct package and core ids)
//   machdep.cpu.thread_count  logical processors
//   hw.model                  the DMI product name, else the machine type from uname
//   any other a.b.c           the text of /proc/sys/a/b/c up to its first line break
// An unknown or unreadable name gives "".
std::string stringFromSysctl(const std::string& named);

const std::string& processor();
const std::string& cores();
const std::string& threads();
const std::string& vendor();
const std::string& family();
// The device identifier the model catalogue matches against its support table.
const std::string& hwModel();

}  // namespace ostrelcore::ProcessInfo
