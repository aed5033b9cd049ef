#include "shell/win32/single_instance.hpp"

#include <string>

#include "config/identity.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::shell::win32 {
namespace {

// "Local\": the session's namespace, so each signed-in user has an instance of their own.
std::wstring mutex_name() {
  return L"Local\\" + platform::windows::widen(kAppIdentifier) + L".instance";
}

BOOL CALLBACK raise_if_dialog(HWND window, LPARAM found) {
  wchar_t name[16] = L"";
  GetClassNameW(window, name, 16);
  if (std::wstring_view(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  SetForegroundWindow(window);
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

LRESULT CALLBACK box_messages(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kRaiseMessage) {
    raise_thread_dialog();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

bool raise_thread_dialog() {
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), &raise_if_dialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

SingleInstance::SingleInstance() {
  mutex_ = CreateMutexW(nullptr, FALSE, mutex_name().c_str());
  first_ = !(mutex_ && GetLastError() == ERROR_ALREADY_EXISTS);
}

SingleInstance::~SingleInstance() {
  if (messages_) DestroyWindow(messages_);
  if (mutex_) CloseHandle(mutex_);
}

// The first may still be starting and have no message window yet: it is looked for a
// little while, so that a command line given during its start is not lost.
void SingleInstance::hand_over_to_first(const std::string& command_line) const {
  HWND running = nullptr;
  for (int attempt = 0; attempt < 50 && !running; ++attempt) {
    running = FindWindowExW(HWND_MESSAGE, nullptr, kMessageWindowClass, nullptr);
    if (!running) Sleep(100);
  }
  if (!running) return;
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  AllowSetForegroundWindow(process);
  DWORD_PTR ignored = 0;
  COPYDATASTRUCT data{};
  data.dwData = kCommandLineData;
  data.cbData = static_cast<DWORD>(command_line.size());
  data.lpData = const_cast<char*>(command_line.data());
  SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                      5000, &ignored);
  SendMessageTimeoutW(running, kRaiseMessage, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

void SingleInstance::serve_raise_requests() {
  WNDCLASSEXW message_class{};
  message_class.cbSize = sizeof(message_class);
  message_class.lpfnWndProc = &box_messages;
  message_class.hInstance = GetModuleHandleW(nullptr);
  message_class.lpszClassName = kMessageWindowClass;
  RegisterClassExW(&message_class);
  messages_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              message_class.hInstance, nullptr);
}

}  // namespace vidlark::shell::win32
