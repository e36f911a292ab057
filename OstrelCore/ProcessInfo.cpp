/*
 * Answers system-control names from Linux sources: /proc/cpuinfo, the thread count, the DMI
 * product name or uname, and otherwise a /proc/sys path built from the dotted name. Each accessor
 * keeps its answer in a function-local static, so the first call reads the source and every later
 * call returns the same string. The language makes that first initialisation thread-safe. An empty
 * string stands for an unknown or unreadable fact.
 */
#include "OstrelCore/ProcessInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace ostrelcore::ProcessInfo {

namespace {

// A string of only spaces, tabs and line breaks gives "" rather than a substring.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A missing file and a file with no line both give "", like an unknown name.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    return trim(line);
}

// The first value of a key in /proc/cpuinfo.
std::string cpuinfo(const std::string& key) {
    // The first matching line wins, so on a machine with several processors this is the first
    // one's value. The key is compared after trimming, so "model name\t: X" matches "model name"
    // and gives "X".
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && trim(line.substr(0, colon)) == key) return trim(line.substr(colon + 1));
    }
    return "";
}

// Counts distinct (physical id, core id) pairs, each core id paired with the last physical id seen
// before it. Two packages with core ids 0 and 1 give 4; sibling threads repeat a pair and count
// once.
std::string physicalCores() {
    std::ifstream in("/proc/cpuinfo");
    std::string line, package;
    std::set<std::pair<std::string, std::string>> cores;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trim(line.substr(0, colon));
        if (key == "physical id") package = trim(line.substr(colon + 1));
        if (key == "core id") cores.emplace(package, trim(line.substr(colon + 1)));
    }
    if (!cores.empty()) return std::to_string(cores.size());
    // Without any "core id" line the count falls back to logical processors, and a zero from the
    // library gives "".
    const unsigned n = std::thread::hardware_concurrency();
    return n ? std::to_string(n) : "";
}

std::string deviceModel() {
    // The DMI product name wins; without it the machine field of uname is used.
    std::string name = firstLine("/sys/devices/virtual/dmi/id/product_name");
    if (!name.empty()) return name;
    struct utsname u {};
    if (uname(&u) == 0) return u.machine;
    return "";
}

}  // namespace

// The named cases map to the helpers above. Any other name becomes a /proc/sys path, so
// "kernel.hostname" reads /proc/sys/kernel/hostname.
std::string stringFromSysctl(const std::string& named) {
    if (named == "machdep.cpu.brand_string") return cpuinfo("model name");
    if (named == "machdep.cpu.vendor") return cpuinfo("vendor_id");
    if (named == "machdep.cpu.family") return cpuinfo("cpu family");
    if (named == "machdep.cpu.core_count") return physicalCores();
    if (named == "machdep.cpu.thread_count") {
        const unsigned n = std::thread::hardware_concurrency();
        return n ? std::to_string(n) : "";
    }
    if (named == "hw.model") return deviceModel();
    // Other names follow Linux's own sysctl tree; names that could leave it are refused.
    if (named.empty() || named.find('/') != std::string::npos || named.find("..") != std::string::npos || named.front() == '.')
        return "";
    std::string path = "/proc/sys/";
    // Every dot becomes a path separator; the checks above have already refused slashes, ".." and
    // a leading dot.
    for (char c : named) path += (c == '.' ? '/' : c);
    return firstLine(path);
}

// Each fact is read once; static initialisation is the one-time guard.
const std::string& processor() {
    static const std::string v = stringFromSysctl("machdep.cpu.brand_string");
    return v;
}
const std::string& cores() {
    static const std::string v = stringFromSysctl("machdep.cpu.core_count");
    return v;
}
const std::string& threads() {
    static const std::string v = stringFromSysctl("machdep.cpu.thread_count");
    return v;
}
const std::string& vendor() {
    static const std::string v = stringFromSysctl("machdep.cpu.vendor");
    return v;
}
const std::string& family() {
    static const std::string v = stringFromSysctl("machdep.cpu.family");
    return v;
}
const std::string& hwModel() {
    static const std::string v = stringFromSysctl("hw.model");
    return v;
}

}  // namespace ostrelcore::ProcessInfo
