/*
 * Sends one DDE execute command and reports whether the server accepted it. DDEExecute starts a
 * client instance, makes the two string handles, connects and runs a single synchronous
 * transaction. Each handle goes into a DdeExecuteState as soon as it exists, so every early return
 * releases just what was made so far.
 */
#include "base/DdeClient.h"

#include <limits.h>

#include "base/Log.h"
#include "base/StrUtil.h"

HDDEDATA CALLBACK DdeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

// the DDE objects of one execute, released in reverse order of creation
struct DdeExecuteState {
    DWORD inst = 0;
    HSZ server = nullptr;
    HSZ topic = nullptr;
    HCONV conv = nullptr;

    ~DdeExecuteState() {
        if (conv) {
            DdeDisconnect(conv);
        }
        if (topic) {
            DdeFreeStringHandle(inst, topic);
        }
        if (server) {
            DdeFreeStringHandle(inst, server);
        }
        if (inst) {
            DdeUninitialize(inst);
        }
    }
};

bool DDEExecute(const WCHAR* server, const WCHAR* topic, const WCHAR* command) {
    if (!command) {
        logf("DDEExecute: no command\n");
        return false;
    }
    // the data size is passed as a DWORD of bytes, zero included
    if (ReportIf(str::Len(command) >= INT_MAX - 1)) {
        return false;
    }
    size_t cch = str::Len(command);
    DdeExecuteState st;
    UINT res = DdeInitializeW(&st.inst, DdeClientCallback, APPCMD_CLIENTONLY, 0);
    if (res != DMLERR_NO_ERROR) {
        logf("DDEExecute: DdeInitializeW failed with 0x%x\n", res);
        // A failed initialization leaves no instance to close, so the destructor must see zero
        // here.
        st.inst = 0;
        return false;
    }
    st.server = DdeCreateStringHandleW(st.inst, server, CP_WINUNICODE);
    // A failed server handle leaves topic null as well, so the one test below covers both.
    st.topic = st.server ? DdeCreateStringHandleW(st.inst, topic, CP_WINUNICODE) : nullptr;
    if (!st.topic) {
        logf("DDEExecute: DdeCreateStringHandleW failed with 0x%x\n", DdeGetLastError(st.inst));
        return false;
    }
    st.conv = DdeConnect(st.inst, st.server, st.topic, nullptr);
    if (!st.conv) {
        logf("DDEExecute: DdeConnect failed with 0x%x\n", DdeGetLastError(st.inst));
        return false;
    }
    // The server reads the text up to its terminator, so that is counted too: 5 characters give (5
    // + 1) * 2 = 12 bytes. The longest command let through above, 2147483645 characters, gives
    // 4294967292, which still fits a DWORD.
    DWORD cb = (DWORD)((cch + 1) * sizeof(WCHAR));
    HDDEDATA answer = DdeClientTransaction((BYTE*)command, cb, st.conv, nullptr, CF_UNICODETEXT, XTYP_EXECUTE,
                                           kDdeExecuteTimeoutMs, nullptr);
    if (!answer) {
        logf("DDEExecute: DdeClientTransaction failed with 0x%x\n", DdeGetLastError(st.inst));
        return false;
    }
    DdeFreeDataHandle(answer);
    return true;
}
