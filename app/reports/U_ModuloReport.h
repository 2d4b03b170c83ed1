#pragma once
// The program's one report host and the settings mail and batch windows share:
// created once the main connection exists, reached by the windows through
// ModuloReport().
#include <memory>
#include <string>

#include "app/reports/U_MyMail.h"
#include "app/reports/U_RepView.h"

namespace zelvora {
class TVariabiliDB;
class TVariabiliINI;
}

namespace zelvora {

struct TModuloReport {
    TAmbienteDati Amb;
    std::unique_ptr<TRepView> RepView;
    TOpzioniMail Mail;          // pass phrase, SALVA_EMAIL, trusted authorities, message box
    int AccountMail = 0;        // the workstation's account (ID_MiaMail); 0 = the first
    std::string ScambioDir;     // where batch PDFs are written before sending
    // The company settings (SALVA_EMAIL) and the workstation settings (ID_MiaMail); may be empty.
    std::function<TVariabiliDB*()> VarDB;
    std::function<TVariabiliINI*()> VarIni;
    std::function<bool()> Debug;  // the workstation's debug switch; empty: off
};

void ImpostaModuloReport(TModuloReport* m);
TModuloReport* ModuloReport();

}  // namespace zelvora
