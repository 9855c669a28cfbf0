#include "base/NullDevice.h"

#include <winioctl.h>
#include <winternl.h>

bool IsNullDevice(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR) {
        return false;
    }
    // only the device type tells the null device from a console or a serial
    // port; ntdll is always loaded
    using QueryVolumeFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll ? (QueryVolumeFn)(void*)GetProcAddress(ntdll, "NtQueryVolumeInformationFile") : nullptr;
    if (!query) {
        return false;
    }
    IO_STATUS_BLOCK io{};
    FILE_FS_DEVICE_INFORMATION info{};
    if (query(h, &io, &info, sizeof(info), FileFsDeviceInformation) != 0) {
        return false;
    }
    return info.DeviceType == FILE_DEVICE_NULL;
}
