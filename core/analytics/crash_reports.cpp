#include "analytics/crash_reports.hpp"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tarvik {

namespace {

constexpr std::array<int, 6> fatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// A report is a handful of short lines; anything longer is not one.
constexpr int maximumLines = 16;
constexpr size_t maximumLineBytes = 4096;

// Fixed before any crash: the handler reads these and nothing else.
char reportPath[4096];
char reportTemplate[1024];
size_t reportTemplateLength = 0;
uintptr_t imageAddress = 0;
bool installed = false;
alignas(16) char alternateStack[64 * 1024];

// Writes `value` in hexadecimal into `out` (at least 19 bytes); answers the length.
size_t hexadecimal(uint64_t value, char* out) {
    out[0] = '0';
    out[1] = 'x';
    size_t length = 2;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xf;
        if (!digit && !started && shift) continue;
        started = true;
        out[length++] = "0123456789abcdef"[digit];
    }
    return length;
}

size_t decimal(int value, char* out) {
    char reversed[12];
    size_t count = 0;
    unsigned magnitude = value < 0 ? 0U : static_cast<unsigned>(value);
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && count < sizeof reversed);
    for (size_t index = 0; index < count; ++index) out[index] = reversed[count - 1 - index];
    return count;
}

void writeAll(int descriptor, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written <= 0) return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void onFatalSignal(int number, siginfo_t*, void* context) {
    uint64_t programCounter = 0;
#if defined(__x86_64__)
    programCounter = static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    programCounter = static_cast<ucontext_t*>(context)->uc_mcontext.pc;
#else
    (void)context;
#endif
    const int descriptor = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        char line[64];
        writeAll(descriptor, "signal ", 7);
        size_t length = decimal(number, line);
        line[length++] = '\n';
        writeAll(descriptor, line, length);
        writeAll(descriptor, "pc ", 3);
        length = hexadecimal(programCounter, line);
        line[length++] = '\n';
        writeAll(descriptor, line, length);
        writeAll(descriptor, "image ", 6);
        length = hexadecimal(imageAddress, line);
        line[length++] = '\n';
        writeAll(descriptor, line, length);
        writeAll(descriptor, reportTemplate, reportTemplateLength);
        ::close(descriptor);
    }
    // The signal ends the process as it would have without the handler.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

int firstObject(dl_phdr_info* information, size_t, void*) {
    imageAddress = information->dlpi_addr;
    return 1;
}

const char* signalName(int number) {
    switch (number) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        default: return "signal";
    }
}

std::string hexText(uint64_t value) {
    char buffer[24];
    return std::string(buffer, hexadecimal(value, buffer));
}

}  // namespace

void CrashReports::install(const std::filesystem::path& dataFolder, const std::string& build) {
    if (installed) return;
    const std::string path = (dataFolder / std::string(fileName)).string();
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string rest = "build " + build + "\nprogram " + (error ? std::string() : program.string()) + "\n";
    if (path.size() >= sizeof reportPath || rest.size() >= sizeof reportTemplate) return;
    std::memcpy(reportPath, path.c_str(), path.size() + 1);
    std::memcpy(reportTemplate, rest.data(), rest.size());
    reportTemplateLength = rest.size();
    dl_iterate_phdr(firstObject, nullptr);
    // A stack overflow leaves no stack to run the handler on.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int number : fatalSignals) sigaction(number, &action, nullptr);
    installed = true;
}

std::optional<CrashReports::Report> CrashReports::takePending(const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = dataFolder / std::string(fileName);
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text(maximumLines * (maximumLineBytes + 1) + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    file.close();
    std::error_code error;
    std::filesystem::remove(path, error);
    return parse(text);
}

std::optional<CrashReports::Report> CrashReports::parse(std::string_view text) {
    Report report;
    bool sawSignal = false;
    for (int count = 0; count < maximumLines && !text.empty(); ++count) {
        const size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        if (line.size() > maximumLineBytes) break;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, space);
        const std::string value(line.substr(space + 1));
        try {
            if (key == "signal") {
                report.signal = std::stoi(value);
                sawSignal = true;
            } else if (key == "pc") {
                report.programCounter = std::stoull(value, nullptr, 16);
            } else if (key == "image") {
                report.imageAddress = std::stoull(value, nullptr, 16);
            } else if (key == "build") {
                report.build = value;
            } else if (key == "program") {
                report.program = value;
            }
        } catch (const std::exception&) {
            sawSignal = false;
            break;
        }
    }
    if (!sawSignal) return std::nullopt;
    return report;
}

AnalyticsWireProperties CrashReports::exceptionProperties(const Report& report) {
    const Json frame = {{"instruction_addr", hexText(report.programCounter)},
                        {"image_addr", hexText(report.imageAddress)},
                        {"platform", "native"}};
    const Json exception = {{"type", signalName(report.signal)},
                            {"value", "Tarvik ended on signal " + std::to_string(report.signal)},
                            {"mechanism", {{"type", "signal"}, {"handled", false}, {"synthetic", false}}},
                            {"stacktrace", {{"type", "raw"}, {"frames", Json::array({frame})}}},
                            {"thread_id", 0}};
    AnalyticsWireProperties properties;
    properties["$exception_level"] = "fatal";
    properties["$exception_list"] = Json::array({exception});
    properties["$debug_images"] =
        Json::array({{{"type", "elf"}, {"code_file", report.program}, {"image_addr", hexText(report.imageAddress)}}});
    if (!report.build.empty()) properties["$app_build"] = report.build;
    return properties;
}

bool QACrash::isAsked(const Environment& environment) {
    const auto asked = environment.find("TARVIK_QA_CRASH");
    if (asked == environment.end() || asked->second != "1") return false;
    const auto folder = environment.find("TARVIK_DATA_DIRECTORY");
    return folder != environment.end() && !folder->second.empty();
}

namespace {
// Its own frame, so a report's program counter points into a function of that name.
[[gnu::noinline]] [[noreturn]] void tarvikQACrashSite(const int* values, size_t count) {
    asm volatile("" : : "r"(values), "r"(count) : "memory");
    __builtin_trap();
}
}  // namespace

void QACrash::crashOnPurpose() { tarvikQACrashSite(nullptr, 0); }

}  // namespace tarvik
