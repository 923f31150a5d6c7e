#pragma once

#include "core/CChildProcess.h"
#include "core/TempFiles.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace ZEVO::Testing {

// A small ext2 file system of its own (an image file on a loop device) mounted for one test, as
// a USB stick or an old share would be: no room can be reserved on it. Only the superuser may
// mount one, and only where the system offers loop devices; Make answers why it could not.
class CLoopFileSystem
{
public:
    CLoopFileSystem() = default;
    CLoopFileSystem(const CLoopFileSystem&) = delete;
    CLoopFileSystem& operator=(const CLoopFileSystem&) = delete;
    ~CLoopFileSystem()
    {
        if (m_mounted)
            Run({"umount", m_root});
    }

    // Makes the file system (bytes in all, blocks of blockSize bytes) and mounts it. Answers why
    // it could not, or nothing.
    std::string Make(unsigned long long bytes, unsigned blockSize)
    {
        if (::geteuid() != 0)
            return "only the superuser can mount a file system of its own";
        const std::string image = m_folder.File("image");
        m_root = m_folder.File("mounted");
        {
            std::ofstream(image, std::ios::binary).close();
        }
        // Others may pass through to the file system, not read the image.
        if (::truncate(image.c_str(), static_cast<off_t>(bytes)) != 0 || ::chmod(image.c_str(), 0600) != 0
            || ::mkdir(m_root.c_str(), 0755) != 0 || ::chmod(m_folder.Path().c_str(), 0711) != 0)
            return "the image cannot be made";
        std::string why = Run({"mkfs.ext2", "-q", "-F", "-b", std::to_string(blockSize), image});
        if (!why.empty())
            return "mkfs.ext2 (e2fsprogs) cannot make the file system: " + why;
        why = Run({"mount", "-t", "ext2", "-o", "loop", image, m_root});
        if (!why.empty())
            return "no loop device can be mounted here: " + why;
        m_mounted = true;
        return {};
    }

    const std::string& Root() const { return m_root; }

    // The blocks free for an ordinary user, as statvfs gives them.
    unsigned long long FreeBlocks() const
    {
        struct statvfs room{};
        return ::statvfs(m_root.c_str(), &room) == 0 ? room.f_bavail : 0;
    }

private:
    // Runs a program to its end; answers why it failed, or nothing.
    static std::string Run(const std::vector<std::string>& arguments)
    {
        std::string output, error;
        try {
            const int code = ZEVO::Core::CChildProcess::Run(arguments, output, error);
            return code == 0 ? std::string() : "exit " + std::to_string(code) + ": " + error;
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }

    ZEVO::Core::CTempFolder m_folder{"kerrin-loop"};
    std::string m_root;
    bool m_mounted = false;
};

} // namespace ZEVO::Testing
