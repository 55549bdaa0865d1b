#include "files/replacing_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "core/messages.h"
#include "files/messages.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace tarvel::files {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

#ifdef _WIN32
int createNew(const std::filesystem::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long writeSome(int fd, const unsigned char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int closeFile(int fd) {
    return ::_close(fd);
}
#else
int createNew(const std::filesystem::path& file) {
    // O_EXCL: a new file, never one (or a link) someone put there first.
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}
long writeSome(int fd, const unsigned char* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}
int closeFile(int fd) {
    return ::close(fd);
}
#endif

std::string why(int error) {
    return std::generic_category().message(error);
}

}  // namespace

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::open(const std::filesystem::path& file, std::string* error) {
    discard();
    error_.clear();
    file_ = file;
    const std::filesystem::path folder = file.parent_path();
    // A device, a pipe or a socket at the name is not taken away from whoever owns it (as root,
    // the rename would take /dev/null); a file or a link is replaced, and a folder makes the
    // rename fail.
    std::error_code ec;
    const std::filesystem::file_status at = std::filesystem::symlink_status(file, ec);
    if (!ec && std::filesystem::exists(at) && !std::filesystem::is_regular_file(at) &&
        !std::filesystem::is_symlink(at) && !std::filesystem::is_directory(at)) {
        *error = host::fill(text::kNotAFile, {{"file", file.string()}});
        return false;
    }
    std::random_device random;
    int lastError = 0;
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        // ".NAME.tmp.1a2b3c4d": hidden, and named after the file it becomes.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".tmp.%08x", static_cast<unsigned>(random()));
        std::filesystem::path name(".");
        name += file.filename();
        name += suffix;
        temporary_ = folder / name;
        fd_ = createNew(temporary_);
        lastError = errno;
        if (fd_ < 0 && lastError != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        *error = host::fill(text::kCannotCreate,
                            {{"folder", folder.empty() ? std::string(".") : folder.string()},
                             {"why", why(lastError)}});
        return false;
    }
    buffer_.reserve(kBufferBytes);
    return true;
}

void ReplacingFile::write(const void* data, std::size_t size) {
    if (fd_ < 0 || !error_.empty())
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (buffer_.size() + size > kBufferBytes)
        flush();
    if (size >= kBufferBytes) {
        writeOut(bytes, size);
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void ReplacingFile::flush() {
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void ReplacingFile::writeOut(const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (error_.empty() && done < size) {
        const long n = writeSome(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing is a full device, whatever errno says.
            if (n == 0)
                errno = ENOSPC;
            fail(text::kWriteFailed);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void ReplacingFile::fail(const char* what) {
    if (error_.empty())
        error_ = host::fill(what, {{"why", why(errno)}});
}

bool ReplacingFile::commit(std::string* error) {
    if (fd_ < 0) {
        *error = error_;
        return false;
    }
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (closeFile(fd) != 0)
        fail(text::kCloseFailed);
    if (error_.empty()) {
        // rename() replaces whatever the name holds, a link included, and follows nothing.
        std::error_code renamed;
        std::filesystem::rename(temporary_, file_, renamed);
        if (renamed) {
            error_ = host::fill(text::kRenameFailed, {{"why", renamed.message()}});
        } else {
            temporary_.clear();
            return true;
        }
    }
    discard();
    *error = error_;
    return false;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        closeFile(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
    buffer_.clear();
}

bool namedAs(const std::filesystem::path& file, std::string_view extension) {
    const std::string name = file.filename().string();
    if (name.size() <= extension.size())
        return false;
    const std::string_view end = std::string_view(name).substr(name.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace tarvel::files
