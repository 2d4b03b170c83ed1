#pragma once
// The stock windows reached from the main window's "Magazzino" commands, with the
// program's report module over the shipped templates; each preview goes to the
// suite's own recorder.
#include <cstdlib>
#include <string>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

class FinestreMagazzinoConReport : public FinestreMagazzinoDiProva {
protected:
    // Sets the report module up; call it after Ambiente().
    void ModuloReport(decltype(zelvora::TRepView::Porte::Anteprima) anteprima) {
        modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Record.Avviso;
        porte.Anteprima = std::move(anteprima);
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [] { zelvora::TDatiReport d; d.ReportDir = std::string(ZEL_STOCK_REPORT_DIR) + "/"; return d; },
            porte);
        zelvora::ImpostaModuloReport(&modulo);
    }
    void TearDown() override {
        zelvora::ImpostaModuloReport(nullptr);
        delete main;
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // The window of class `classe` that the menu command `azione` opens.
    template <class T>
    T* Comando(const char* azione, const char* classe) {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione(azione)->Execute();
        return dynamic_cast<T*>(zelvora::IstanzaFinestra(classe));
    }
    zelvora::TModuloReport modulo;
    zelvora::TFormMain* main = nullptr;
};
