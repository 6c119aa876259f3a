// serve's recording file.
#include "serve/recording_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "process/child_process.h"
#include "process/crash_guard.h"
#include "process/platform.h"
#include "process/utc_text.h"

namespace mivo_host_emu {
namespace {

template <std::size_t size>
void keep(char (&buffer)[size], const std::string& text) {
    // Text longer than the buffer is cut to leave room for the terminator: of a 300-byte line, a
    // 256-byte buffer keeps 255 bytes.
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// "serve-YYYYMMDD-HHMMSS-PID", the time of the start and this process:
// another serve started in the same second takes another name.
std::string stamped_name() {
    return utc_text(std::time(nullptr), "serve-%Y%m%d-%H%M%S") + "-" + std::to_string(process_id());
}

}  // namespace

recording_file::recording_file(const user_path& record_path) : temporary_(record_path.empty()) {
    if (!temporary_) {
        path_ = record_path.full;
        keep(shown_, record_path.shown);
        // target_ and folder_ stay empty here; write_failure reads them only when temporary_ is
        // set.
        return;
    }
    const std::string name = stamped_name();
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
    const auto unique = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = ((failed ? std::filesystem::path(".") : folder) /
             ("mivo_host-" + name + "-" + std::to_string(unique % 1000000007) + ".scenario"))
                .string();
    const user_path failures(failures_folder);
    keep(shown_, failures.shown + "/" + name + ".scenario");
    keep(target_, failures.full + "/" + name + ".scenario");
    keep(folder_, failures.full);
}

recording_file::~recording_file() { finish(); }

bool recording_file::open() {
    // A fixed copy of the path, so that write_failure need not touch the std::string.
    keep(written_, path_);
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ != nullptr) return true;
    // For a temporary file shown_ names the reproducer's place, not the file that failed to open,
    // so path_ is printed instead.
    std::fprintf(stderr, "%s: cannot write the recording\n", temporary_ ? path_.c_str() : shown_);
    return false;
}

void recording_file::line(const std::string& text) {
    if (file_ == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    // A line left in the stdio buffer would be lost in a crash, and read and write_failure reach
    // the file by its path, not through file_.
    std::fflush(file_);
    // The line end counts too: a text of 9 bytes adds 10.
    size_ += text.size() + 1;
    ++lines_;
    keep(last_, text);
}

void recording_file::mark_step() {
    next_is_tick_ = false;
    std::memcpy(step_, last_, sizeof step_);
    // lines_ already counts the line just written, so after the third line the place ends in ":3".
    const std::string place = std::string(shown_) + ":" + std::to_string(lines_);
    set_place(place.c_str());
}

void recording_file::mark_next_line() {
    next_is_tick_ = true;
    step_[0] = '\0';
    const std::string place = std::string(shown_) + ":" + std::to_string(lines_ + 1);
    set_place(place.c_str());
}

bool recording_file::read(std::uint64_t offset, std::size_t most, std::string& out) const {
    std::FILE* in = std::fopen(path_.c_str(), "rb");
    if (in == nullptr) return false;
    out.resize(most);
    // At the end of the file nothing is read: out becomes empty and the result is still true.
    bool ok = seek_to(in, offset);
    const std::size_t got = ok ? std::fread(&out[0], 1, most, in) : 0;
    out.resize(got);
    std::fclose(in);
    return ok;
}

void recording_file::write_failure(std::int64_t now, std::int64_t written_until, const char* why) {
    char wait[64] = "";
    // With now 1500 and written_until 1200 the line is "wait 300"; with no time left over, wait
    // stays empty and adds no bytes.
    if (now > written_until)
        std::snprintf(wait, sizeof wait, "wait %lld\n", static_cast<long long>(now - written_until));
    // The precision drops the line end: "wait 300" and its newline are 9 characters, so 8 are
    // copied. An empty wait gives -1, which printf takes as no precision, and step_ becomes empty.
    if (next_is_tick_) std::snprintf(step_, sizeof step_, "%.*s", static_cast<int>(std::strlen(wait)) - 1, wait);
    const char lead[] = "# the session ended here: ";
    const end_piece pieces[] = {{wait, std::strlen(wait)}, {lead, sizeof lead - 1}, {why, std::strlen(why)}, {"\n", 1}};
    append_end_file(written_, pieces, 4);
    // Copied only after the closing lines are appended, so the reproducer holds them too.
    if (temporary_) copy_end_file(written_, target_, folder_);
}

void recording_file::finish() {
    // Both run_serve and the destructor may call this; the null file_ makes the second call do
    // nothing.
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    if (temporary_) std::remove(path_.c_str());
}

}  // namespace mivo_host_emu
