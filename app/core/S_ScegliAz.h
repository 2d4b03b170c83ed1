#pragma once
// The company choice shown at start-up when the installation holds several
// companies: one row per company of Data.ini, grey when this workstation cannot
// reach it. The window itself plugs its grid and buttons onto this logic.
#include <functional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"

namespace zelvora {

class TVarGlob;

struct TRigaAzienda {
    std::string Nome;
    bool Disponibile = false;  // colDisponibile
};

class TFScegliAz {
public:
    // Messaggio: the plain message box; Termina: ends the application; Caption:
    // sets the main window's caption.
    TFScegliAz(TVarGlob& g, CAvviso Messaggio, std::function<void()> Termina,
               std::function<void(const std::string&)> Caption = {});

    // Fills the rows; from now on closing the window ends the application.
    void FormCreate();
    const std::vector<TRigaAzienda>& Righe() const { return righe_; }

    // OK on the focused row (-1 or out of range: the first row). Returns whether the
    // window closes (the company was available and is now the current one).
    bool ScegliAzienda(int riga);
    // Closing the window: without a confirmed choice the application ends.
    void FormClose();

    bool ChiusuraFinestra = false;

private:
    void CaricaAziende();

    TVarGlob& g_;
    CAvviso messaggio_;
    std::function<void()> termina_;
    std::function<void(const std::string&)> caption_;
    std::vector<TRigaAzienda> righe_;
};

}  // namespace zelvora
