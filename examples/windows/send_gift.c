/* How a host hands a running giftfx a gift command text on Windows.
   send_gift TEXT   sends TEXT (the command line's text is already in the ANSI code page)
   send_gift        sends the clear command
   Exit status: 0 giftfx took it, 3 no giftfx runs, 4 it is closing (start giftfx.exe with the
   text instead), 1 refused or no answer. */
#include <windows.h>

#include <string.h>

/* The running giftfx's window: a 32-bit handle at the start of the shared mapping. */
static HWND find_giftfx(void) {
    HWND hwnd = NULL;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"kvGiftEffectShare");
    if (mapping) {
        const LONG *view = (const LONG *)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4);
        if (view) {
            hwnd = (HWND)(LONG_PTR)*view; /* sign-extended, as 32-bit window handles are */
            UnmapViewOfFile(view);
        }
        CloseHandle(mapping);
    }
    return hwnd && IsWindow(hwnd) ? hwnd : NULL;
}

/* WM_COPYDATA: wParam 0 with the text and its NUL, or wParam 1 (the clear command). Returns
   giftfx's answer (0 taken, 1 no text, 4 closing, 5 too large) or -1 when none came. */
static int send_gift(HWND hwnd, const char *text) {
    COPYDATASTRUCT cds;
    DWORD_PTR answer = 0;
    cds.dwData = 0;
    cds.cbData = text ? (DWORD)strlen(text) + 1 : 0;
    cds.lpData = (void *)text;
    if (!SendMessageTimeoutW(hwnd, WM_COPYDATA, text ? 0 : 1, (LPARAM)&cds, SMTO_ABORTIFHUNG, 5000, &answer))
        return -1;
    return (int)answer;
}

int main(int argc, char **argv) {
    HWND hwnd = find_giftfx();
    int answer;
    if (!hwnd) return 3;
    answer = send_gift(hwnd, argc > 1 ? argv[1] : NULL);
    return answer == 0 ? 0 : answer == 4 ? 4 : 1;
}
