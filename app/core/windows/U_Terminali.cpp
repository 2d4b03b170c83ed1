/*
 * Polls the terminal folders and passes each ready file to the import window. The constructor
 * copies the ini settings into the watcher and starts a timer only if something is watched; each
 * tick advances a private clock, asks the watcher for files and opens the window. Archiving is
 * left to the callback given with the file, so a file moves only when the window invokes it.
 */
#include "app/core/windows/U_Terminali.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/ui/Forms.h"

namespace zelvora {

using namespace zel::ui;

TTerminaliFinestra::TTerminaliFinestra(TComponent* AOwner, TVariabiliINI& ini) : TComponent(AOwner) {
    // The folders and file names are read once; a later change in the ini does not reach the
    // watches.
    std::vector<TConfigTerminale> c{
        {TTerminale::Denso, ini.DensoAttivo(), ini.DensoDirectory(), ini.DensoFile()},
        {TTerminale::Formula, ini.FormulaAttivo(), ini.FormulaDirectory(), ini.FormulaFile()},
        {TTerminale::Cipherlab, ini.CipherlabAttivo(), ini.CipherlabDirectory(), ini.CipherlabFile()},
        {TTerminale::Custom, ini.CustomAttivo(), ini.CustomDirectory(), ini.CustomFile()},
    };
    // The callback holds ini by reference, so ini must outlive this component. It switches a
    // terminal off in the ini, and only if it is still on.
    gestione_ = std::make_unique<TGestioneTerminali>(std::move(c), [&ini](TTerminale t) {
        switch (t) {
            case TTerminale::Denso: if (ini.DensoAttivo()) ini.SetDensoAttivo(false); break;
            case TTerminale::Formula: if (ini.FormulaAttivo()) ini.SetFormulaAttivo(false); break;
            case TTerminale::Cipherlab: if (ini.CipherlabAttivo()) ini.SetCipherlabAttivo(false); break;
            case TTerminale::Custom: if (ini.CustomAttivo()) ini.SetCustomAttivo(false); break;
        }
    });
    if (gestione_->Osservati() > 0) {
        timer_ = new TTimer(this);
        timer_->SetInterval(IntervalloMs);
        timer_->OnTimer = [this](TObject*) { Tick(); };
    }
}

TTerminaliFinestra::~TTerminaliFinestra() = default;

void TTerminaliFinestra::Tick() {
    // Time is counted in nominal intervals, not read from a clock: four ticks make 1000 ms even if
    // they came late.
    ora_ += IntervalloMs;
    for (const TFileTerminale& f : gestione_->Controlla(ora_)) {
        TForm* w = CreaFinestraUnaVolta("TFImportaTerminale");
        if (!w) {
            MessaggioAttenzione("FImportaTerminale non registrata");
            continue;
        }
        // The path is copied into the callback, which may run after this loop and its file list
        // are gone.
        if (auto* i = dynamic_cast<IImportaTerminale*>(w))
            i->Importa(f.Tipo, f.File, [file = f.File] {
                // A failed move becomes a warning here instead of an exception inside the import
                // window, whose import has already succeeded.
                try {
                    ArchiviaFileTerminale(file);
                } catch (const std::exception& e) {
                    // Left in place it would be offered, and imported, again.
                    MessaggioAttenzione("Il file " + file +
                                        " è stato importato ma non è stato possibile spostarlo nella cartella " +
                                        std::string(CartellaImportatiTerminale) +
                                        ": toglierlo dalla cartella del terminale prima di importarlo di "
                                        "nuovo.\n" + e.what());
                }
            });
        w->Show();
    }
}

}  // namespace zelvora
