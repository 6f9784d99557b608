#pragma once
/// Directory search (FindFirstFileW / FindNextFileW / FindClose) over the file system.
/// Paths are OLECHAR text; '\\' and '/' both separate folders. The pattern's last part may hold
/// '*' and '?' wildcards. Names beginning with '.' are hidden; "." and ".." are listed as on the platform.
/// A symbolic link carries FILE_ATTRIBUTE_REPARSE_POINT beside the attributes of what it names.
/// A name holding a backslash, which the platform's names cannot, is reported with U+F05C in the
/// backslash's place, and U+F05C in a path given back names a backslash: the name stays one
/// path component. A folder whose path is too long for the system fails the search with
/// ERROR_FILENAME_EXCED_RANGE; an entry of a folder that can be searched is reported whatever
/// the length of its own path.

#include "win/winerror.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
/// The error of a search whose folder path is too long for the system.
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

/// INVALID_HANDLE_VALUE and GetLastError ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when
/// nothing matches or the folder does not exist, ERROR_FILENAME_EXCED_RANGE when its path is
/// too long.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
/// FALSE with GetLastError ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);
