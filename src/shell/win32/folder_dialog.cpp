#include "shell/win32/folder_dialog.hpp"

#include <shobjidl.h>

#include "platform/windows/wide.hpp"
#include "shell/win32/com.hpp"
#include "util/error.hpp"

namespace vidlark::shell::win32 {

namespace {

ComPtr<IShellItem> shell_item(const std::wstring& path) {
  ComPtr<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(item.put()))))
    return {};
  return item;
}

// A file named before opens the dialog in its folder with its name filled in.
void start_on(IFileOpenDialog* dialog, const std::string& start, bool folders) {
  if (start.empty()) return;
  const std::wstring path = platform::windows::widen(start);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool is_file =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (folders || !is_file) {
    if (auto folder = shell_item(path)) dialog->SetFolder(folder.get());
    return;
  }
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return;
  if (auto folder = shell_item(path.substr(0, slash))) dialog->SetFolder(folder.get());
  dialog->SetFileName(path.substr(slash + 1).c_str());
}

commands::Answer open_dialog(HWND owner, const std::string& start, bool folders) {
  ComPtr<IFileOpenDialog> dialog;
  HRESULT status = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put()));
  if (FAILED(status)) return commands::error_text(fail_os(static_cast<int>(status)).error());
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  options |= folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  start_on(dialog.get(), start, folders);
  status = dialog->Show(owner);
  if (status == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Json(nullptr);
  if (FAILED(status)) return commands::error_text(fail_os(static_cast<int>(status)).error());
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put())) || !chosen) return Json(nullptr);
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return Json(nullptr);
  const std::string text = platform::windows::narrow(path);
  CoTaskMemFree(path);
  return Json(text);
}

}  // namespace

commands::Answer pick_folder_dialog(HWND owner, const std::string& start) {
  return open_dialog(owner, start, true);
}

commands::Answer pick_file_dialog(HWND owner, const std::string& start) {
  return open_dialog(owner, start, false);
}

}  // namespace vidlark::shell::win32
