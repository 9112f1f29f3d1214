// winrun PROGRAM [ARG...]: runs a Windows program of the build under wine as the end-to-end
// tests start the Linux one. Wine sets APPDATA for a program started from Linux from its own
// prefix, whatever the environment says; winrun, started that way, sets it to the folder the
// test names in XDG_CONFIG_HOME (where the Linux program looks for quillon/drives), then runs
// the program with the same standard streams and gives back its exit status. The program
// runs in a job that ends with winrun, so that a test that kills winrun kills it too.
#include <cwchar>
#include <string>
#include <windows.h>

// The command line after winrun's own name, as it was given.
static const wchar_t *rest(const wchar_t *line)
{
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); line++)
        if (*line == L'"') quoted = !quoted;
    while (*line == L' ' || *line == L'\t') line++;
    return line;
}

int main()
{
    wchar_t dir[32768];
    DWORD n = GetEnvironmentVariableW(L"XDG_CONFIG_HOME", dir, 32768);
    if (n > 0 && n < 32768) SetEnvironmentVariableW(L"APPDATA", dir);

    std::wstring line = rest(GetCommandLineW());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
        if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 1);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION li = {};
    li.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &li, sizeof li);
    PROCESS_INFORMATION pi;
    // Under a loaded wineserver a start can fail with ERROR_INTERNAL_ERROR (1359) and pass
    // when tried again: a few tries, a moment apart, before the test is told.
    bool started = false;
    for (int tries = 0; !started && tries < 5; tries++) {
        if (tries > 0) Sleep(200);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &si, &pi);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (!started) {
        std::fwprintf(stderr, L"winrun: %ls cannot be started (error %lu)\n", line.c_str(),
                      GetLastError());
        return 127;
    }
    AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    return (int)code;
}
