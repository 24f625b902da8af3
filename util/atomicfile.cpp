#include "util/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file descriptor that closes itself.
struct FileHandle {
    int fd = -1;
    explicit FileHandle(int f) : fd(f) {}
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle()
    {
        if (fd >= 0)
            close(fd);
    }
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool writeall(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// The folder part of a path, for flushing the rename itself to disk.
std::string foldername(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Opens the temporary file and takes its lock. A writer that held the lock may have renamed the file
// away meanwhile: then the lock is on a file no longer under that name, and it starts over.
int opentemporary(const std::string &temp, int *error)
{
    for (int tries = 0; tries < 100; tries++) {
        FileHandle file(open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
        if (file.fd < 0) {
            *error = errno;
            return -1;
        }
        int rc;
        do
            rc = flock(file.fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            *error = errno;
            return -1;
        }
        struct stat held, named;
        if (fstat(file.fd, &held) == 0 && stat(temp.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return file.release();
    }
    *error = EAGAIN;
    return -1;
}

} // namespace

int replacefile(const std::string &path, const void *bytes, size_t size)
{
    std::string temp = path + ".tmp";
    int error = 0;
    FileHandle file(opentemporary(temp, &error));
    if (file.fd < 0)
        return error;
    // Renamed while still locked, so no other writer can be writing it.
    bool ok = ftruncate(file.fd, 0) == 0 && writeall(file.fd, static_cast<const unsigned char *>(bytes), size) &&
              fsync(file.fd) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = errno;
        unlink(temp.c_str());
        return error ? error : EIO;
    }
    // The bytes are on disk and in place: what closing says no longer matters, and a folder that
    // cannot be flushed leaves the rename to the next flush the system makes.
    close(file.release());
    FileHandle folder(open(foldername(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0)
        fsync(folder.fd);
    return 0;
}
