#pragma once
// Reading a whole file that comes from outside the process (a skin picture, another user's avatar)
// without ever waiting on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileReadStatus { Ok, CantOpen, NotRegularFile, TooLarge, Unreadable };

/// Reads the regular file at path (UTF-8) whole into out. Folders, pipes, devices and sockets are
/// NotRegularFile, refused without waiting and without reading. A file over maxBytes is TooLarge, refused
/// unread, or after maxBytes + 1 bytes when it grew while read. On POSIX a file that shrinks while read
/// gives what was read; on Windows the file is held against writers while read, and one that changed
/// anyway is Unreadable. out holds what was read (possibly nothing) when Ok; otherwise it is unspecified.
FileReadStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);

}  // namespace platform
