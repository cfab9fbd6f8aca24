// A socket file for tests that check what stands under a file name: bound
// to `path` and closed again, which leaves the socket in the folder.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

// False when the socket cannot be made (the path is too long, or bind fails).
inline bool MakeSocketFile(const std::string& path)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool made = path.size() < sizeof address.sun_path;
    if (made) {
        std::strcpy(address.sun_path, path.c_str());
        made = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    close(listener);
    return made;
}
