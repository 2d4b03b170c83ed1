/*
 * Shows message dialogs, centres one form over another, and runs two database checks that may lead
 * to a window. Both checks follow the same path: a short transaction reads what is needed into
 * local variables and commits, and only then is the caller's callback invoked. No transaction of
 * theirs is therefore held while the user has the window open. The callbacks keep this code
 * independent of the actual windows, and an empty one is an error only when it is needed.
 */
#include "app/core/windows/U_ZelFunctionFinestre.h"

#include <stdexcept>

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Type 1 shows the left button alone, so "Annulla" is passed but not seen.
void sms(const std::optional<std::string>& v) { Dialogo("Attenzione !", v.value_or(""), 1, "OK", "Annulla"); }

int Dialogo(std::string_view titolo, std::string_view messaggio, int tipo, std::string_view sx, std::string_view dx) {
    return DialogoMessaggio(titolo, messaggio, tipo, sx, dx);
}

void Show(zel::ui::TForm& FormPadre, zel::ui::TForm& FormFiglio, bool Modal) {
    // Half the difference in size is added to the parent's position: a parent at top 100, 600
    // high, puts a child 200 high at 100 + (600 - 200) / 2 = 300. A child larger than its parent
    // gets a negative offset and sticks out equally on both sides.
    FormFiglio.SetTop(FormPadre.Top() + (FormPadre.Height() - FormFiglio.Height()) / 2);
    FormFiglio.SetLeft(FormPadre.Left() + (FormPadre.Width() - FormFiglio.Width()) / 2);
    if (Modal)
        FormFiglio.ShowModal();
    else
        FormFiglio.Show();
}

bool ControlloSconti(zel::db::Connection& dati, const std::function<void()>& apriControlloSconti) {
    std::int64_t righe = 0;
    {
        zel::db::Transaction tr(dati);
        // The procedure runs in the same transaction as the count, so the count sees its changes
        // before they are committed.
        tr.Execute("execute procedure SISTEMA_TIPO_SCONTO");
        zel::db::Statement st(tr, "select count(*) from CONTROLLO_SCONTI");
        st.Execute();
        if (st.Next()) righe = st.GetInt64(0);
        st.CloseCursor();
        tr.Commit();
    }
    if (righe < 1) return false;
    // Reached only when there are rows to show; with no rows an empty callback is accepted.
    if (!apriControlloSconti) throw std::logic_error("ControlloSconti: nessuna finestra di controllo sconti");
    apriControlloSconti();
    return true;
}

bool EsistePiva(zel::db::Connection& dati, int ID_CLI, const std::function<void(int)>& apriPivaPop) {
    std::string piva, cfis;
    {
        zel::db::Transaction tr(dati, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "select PIVA, CFIS from CCC where ID_CLI = :ID_CLI");
        st.Set("ID_CLI", zel::db::Value(std::int64_t{ID_CLI}));
        st.Execute();
        if (st.Next()) {
            // Trimming makes a value of blanks count as missing. If no row has this ID_CLI, both
            // strings stay empty and the popup opens as well.
            piva = zel::Trim(st.GetString(0));
            cfis = zel::Trim(st.GetString(1));
        }
        st.CloseCursor();
        tr.Commit();
    }
    if (!piva.empty() || !cfis.empty()) return true;
    if (!apriPivaPop) throw std::logic_error("EsistePiva: nessuna finestra per la partita IVA");
    apriPivaPop(ID_CLI);
    // The answer is false even if the user has just filled in the number; a caller that wants the
    // new state has to ask again.
    return false;
}

}  // namespace zelvora
