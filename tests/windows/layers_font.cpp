/*
 * Copies the built font into the Windows Fonts folder and only then names it in the registry's
 * font list, so a failed copy adds no entry.
 */
#include "tests/windows/layers_font.h"

#include <windows.h>

#include <string>

bool InstallLayersFontUnderWine() {
#ifdef GIFTFX_LAYERS_FONT
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Only wine's ntdll exports wine_get_version, so real Windows leaves here before its fonts or
    // registry are touched.
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return false;
    // Wine reaches the build folder through drive Z:; the font's path is plain ASCII.
    const std::string source = std::string("Z:") + GIFTFX_LAYERS_FONT;
    wchar_t windows[MAX_PATH] = {};
    if (::GetWindowsDirectoryW(windows, MAX_PATH) == 0) return false;
    const std::wstring file = L"giftfx-layers.ttf";
    const std::wstring target = std::wstring(windows) + L"\\Fonts\\" + file;
    // FALSE lets the copy replace one left by an earlier run.
    if (!::CopyFileW(std::wstring(source.begin(), source.end()).c_str(), target.c_str(), FALSE)) return false;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // REG_SZ data counts its terminating NUL: 17 characters give (17 + 1) * 2 = 36 bytes.
    const bool ok = ::RegSetValueExW(key, L"Giftfx Layers (TrueType)", 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(file.c_str()),
                                     static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
#else
    return false;
#endif
}
