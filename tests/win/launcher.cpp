// A test stand-in for a Windows BBS: accepts one TCP caller on loopback, hands
// the socket to the door as Windows BBSes do (an inheritable handle named in a
// DOOR32.SYS drop file) and waits for the door.
//
//   launcher NODEDIR DOOR.EXE [door's words...]
//
// Prints "listening on 127.0.0.1:PORT" on standard output before it waits;
// DOOR32.SYS is written into NODEDIR and the door started with
// "--dropfile=NODEDIR\DOOR32.SYS" after its words. Exits with the door's code.
#include <winsock2.h>
#include <windows.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: launcher NODEDIR DOOR.EXE [words...]\n");
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return Fail("WSAStartup");
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0)
    return Fail("bind");
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("listening on 127.0.0.1:%u\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  const SOCKET caller = accept(listener, nullptr, nullptr);
  if (caller == INVALID_SOCKET) return Fail("accept");
  closesocket(listener);
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT,
                            HANDLE_FLAG_INHERIT))
    return Fail("SetHandleInformation");

  const std::string dropfile = std::string(argv[1]) + "\\DOOR32.SYS";
  {
    std::ofstream out(dropfile, std::ios::binary);
    out << "2\r\n"
        << static_cast<unsigned long long>(caller) << "\r\n"
        << "38400\r\nTEST BBS\r\n1\r\nJane Caller\r\nJANE\r\n10\r\n60\r\n1\r\n1\r\n";
    if (!out) return Fail("writing DOOR32.SYS");
  }

  std::wstring line = L"\"" + Wide(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) line += L" " + Wide(argv[i]);
  line += L" --dropfile=" + Wide(dropfile);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(Wide(argv[2]).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process))
    return Fail("CreateProcess");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // The BBS goes on with its caller; here the session is over.
  closesocket(caller);
  return static_cast<int>(code);
}
