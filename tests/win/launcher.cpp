// A test stand-in for a Windows BBS: accepts one TCP caller on loopback, hands
// the socket to the door as Windows BBSes do (an inheritable handle named in a
// DOOR32.SYS drop file) and waits for the door.
//
//   launcher NODEDIR DOOR.EXE [door's words...]
//   launcher --com=COMn NODEDIR DOOR.EXE [door's words...]
//
// Prints "listening on 127.0.0.1:PORT" on standard output before it waits;
// DOOR32.SYS is written into NODEDIR and the door started with
// "--dropfile=NODEDIR\DOOR32.SYS" after its words. Exits with the door's code.
// With --com= the caller is on that COM port instead, opened as serial BBSes
// open it (overlapped, inheritable) and handed over as comm type 1.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::wstring Wide(const std::string& s) {
  std::wstring out(s.size() * 2 + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int Fail(const char* what) {
  std::fprintf(stderr, "launcher: %s failed (%d, %lu)\n", what, WSAGetLastError(), GetLastError());
  return 3;
}

// The caller's handle and DOOR32.SYS's comm type for it.
struct Caller {
  HANDLE handle;
  int comm_type;
};

bool OpenComPort(const std::string& port, Caller& caller) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  caller.handle = CreateFileW(Wide("\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              &inherit, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  caller.comm_type = 1;
  return caller.handle != INVALID_HANDLE_VALUE;
}

bool AcceptTcpCaller(Caller& caller) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0)
    return false;
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("listening on 127.0.0.1:%u\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  const SOCKET s = accept(listener, nullptr, nullptr);
  closesocket(listener);
  caller.handle = reinterpret_cast<HANDLE>(s);
  caller.comm_type = 2;
  return s != INVALID_SOCKET &&
         SetHandleInformation(caller.handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string com_port;
  if (argc > 1 && std::string(argv[1]).rfind("--com=", 0) == 0) {
    com_port = std::string(argv[1]).substr(6);
    first = 2;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: launcher [--com=COMn] NODEDIR DOOR.EXE [words...]\n");
    return 2;
  }
  Caller caller{};
  if (com_port.empty() ? !AcceptTcpCaller(caller) : !OpenComPort(com_port, caller))
    return Fail(com_port.empty() ? "accepting the caller" : "opening the COM port");

  const std::string dropfile = std::string(argv[first]) + "\\DOOR32.SYS";
  {
    std::ofstream out(dropfile, std::ios::binary);
    out << caller.comm_type << "\r\n"
        << reinterpret_cast<std::uintptr_t>(caller.handle) << "\r\n"
        << "38400\r\nTEST BBS\r\n1\r\nJane Caller\r\nJANE\r\n10\r\n60\r\n1\r\n1\r\n";
    if (!out) return Fail("writing DOOR32.SYS");
  }

  std::wstring line = L"\"" + Wide(argv[first + 1]) + L"\"";
  for (int i = first + 2; i < argc; ++i) line += L" " + Wide(argv[i]);
  line += L" --dropfile=" + Wide(dropfile);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(Wide(argv[first + 1]).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process))
    return Fail("CreateProcess");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // The BBS goes on with its caller; here the session is over.
  if (caller.comm_type == 2)
    closesocket(reinterpret_cast<SOCKET>(caller.handle));
  else
    CloseHandle(caller.handle);
  return static_cast<int>(code);
}
