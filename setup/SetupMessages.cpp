// Texts of the setup program's final boxes. They are Chinese and are not
// translated at run time.
#include "Setup.h"

// the viewer's version: the setup installs that program
#include "../src/core/TessaryVersion.h"

const char* const kInstallFolderName = "Tessary";
const char* const kFixedInstallFolder = "D:\\Tools\\Tessary";
const char* const kInstalledExeName = "Tessary.exe";
const char* const kShortcutName = "Tessary.lnk";
const char* const kProgramVersion = TESSARY_VERSION;
const char* const kProgramTitle = "Tessary v" TESSARY_VERSION;
const char* const kFailureTitle = "Tessary 安装失败";

std::string SuccessText(const std::string& installFolder, const std::vector<std::string>& notDone) {
    std::string s = "安装完成！\n\n";
    s += "安装位置：\n" + installFolder + "\n\n";
    s += "桌面和开始菜单已创建「Tessary」快捷方式。\n\n";
    s += "渲染质量三档：\n";
    s += "  Ctrl+Shift+1  极速\n";
    s += "  Ctrl+Shift+2  标准（推荐）\n";
    s += "  Ctrl+Shift+3  精细\n\n";
    s += "设为默认 PDF 程序：\n";
    s += "  设置 → 应用 → 默认应用，搜「Tessary」，\n";
    s += "  把 .pdf 关联到它。（已注册，列表里能直接看到）\n\n";
    // the uninstaller removes the registry entries and the uninstall key
    // too, which deleting the files by hand would leave behind
    s += "卸载：在「设置 → 应用 → 已安装的应用」里卸载 Tessary，\n";
    s += "或运行：\n  \"" + JoinPath(installFolder, kInstalledExeName) + "\" -uninstall\n";
    s += "它会一并删除文件、快捷方式和注册表项。";
    // The copy succeeded, so the installation stands; what is missing is
    // listed so that the user does not look for it in vain.
    if (!notDone.empty()) {
        s += "\n\n注意：以下项目未能完成：";
        for (const std::string& item : notDone) {
            s += "\n  " + item;
        }
    }
    return s;
}

std::string FolderFailureText(const std::string& installFolder) {
    return "无法创建安装目录：\n" + installFolder + "\n\n请确认该磁盘存在且可写入。";
}

std::string CopyFailureText(int failures, const std::string& firstFailed, const std::string& installFolder) {
    std::string s = "安装失败：有 " + std::to_string(failures) + " 个文件无法复制。\n\n";
    s += "首个失败文件：" + firstFailed + "\n\n";
    s += "可能原因：\n";
    s += "  1. 目标文件正在被使用（请先关闭已运行的阅读器）\n";
    s += "  2. 磁盘空间不足\n";
    s += "  3. 安全软件阻止写入\n\n";
    s += "安装目录：\n" + installFolder;
    return s;
}

void ShowBox(const std::string& text, const std::string& title, UINT icon) {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | icon);
}
