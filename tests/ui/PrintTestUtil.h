// A hand-made printer description for the print tests: two paper sizes of
// known codes and two named sources.
#pragma once

#include "ui/print/PrinterInfo.h"

inline PrinterInfo* MakeTestPrinter(bool withBins = true) {
    auto* pi = new PrinterInfo("Test Printer");
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_PAPERSIZE | DM_DEFAULTSOURCE;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmDefaultSource = DMBIN_AUTO;
    dm.dmCopies = 1;
    pi->SetDevMode(&dm);
    struct Paper {
        u16 code;
        const char* name;
        POINT size;
    };
    const Paper papers[] = {
        {DMPAPER_LETTER, "Letter", {2159, 2794}},
        {DMPAPER_A4, "A4", {2100, 2970}},
        {DMPAPER_LEGAL, "Legal", {2159, 3556}},
    };
    for (const Paper& p : papers) {
        pi->papers.Append(p.code);
        pi->paperNames.Append(p.name);
        pi->paperSizes.Append(p.size);
    }
    pi->nPaperSizes = (int)dimof(papers);
    if (withBins) {
        pi->bins.Append((u16)DMBIN_AUTO);
        pi->binNames.Append("Auto Select");
        pi->bins.Append((u16)15);
        pi->binNames.Append("Tray 2");
        pi->nBins = 2;
    }
    return pi;
}

#include "core/Permissions.h"

// every permission for one test (tests get none until policies are loaded)
struct GrantAllPermissions {
    int old = gPolicyRestrictions;
    GrantAllPermissions() {
        gPolicyRestrictions = Perm::All;
    }
    ~GrantAllPermissions() {
        gPolicyRestrictions = old;
    }
};
