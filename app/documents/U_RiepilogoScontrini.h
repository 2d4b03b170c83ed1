#pragma once
// Receipts summaries: a named customer's receipts (type 1) up to a date gathered
// under one number of the series of the type-12 document name, written into the
// receipts' FLAG. A definitive summary takes its number and marks its receipts in
// one transaction; a trial one numbers from a copy of the counter, marks its
// receipts with PROVA 1 and frees exactly those again.
#include <string>
#include <utility>
#include <vector>

#include "app/documents/U_FattureDifferite.h"

namespace zelvora {

// The free receipts (FLAG 0 or null) up to `finoAl`, by customer name, date and
// number, as the selection list takes them (Descrizione: NUMDOC, ALFADOC, DATDOC).
std::vector<TDdtDaFatturare> ScontriniDaRiepilogare(const TAmbienteRecord& amb, zel::TDateTime finoAl);

struct TRiepilogo {
    int Numero = 0;
    int ID_CLI = 0;
    std::string Cliente;
    zel::Currency Totale;        // the receipts' lines (sales codes S and S1)
    std::vector<int> Scontrini;  // the receipts it holds
};

// One summary per customer of `perCliente` (customer, its ticked receipts). A
// receipt summarised meanwhile elsewhere is left out; a customer left with none
// gets no summary.
std::vector<TRiepilogo> GeneraRiepiloghi(const TAmbienteRecord& amb,
                                         const std::vector<std::pair<int, std::vector<int>>>& perCliente, bool prova);
// Frees the receipts of these trial summaries (only those still marked trial).
void LiberaRiepiloghiProva(const TAmbienteRecord& amb, const std::vector<TRiepilogo>& riepiloghi);

// A receipt in a summary, for reprinting and taking it back out.
struct TScontrinoEmesso {
    int ID_DOC = 0, ID_CLI = 0, FLAG = 0;
    std::string Cliente;
    std::string Scontrino;  // "n° 12/A Del: 03/02/2026"
    zel::Currency Totale;
};
// Every summarised receipt, newest summary first.
std::vector<TScontrinoEmesso> ScontriniEmessi(const TAmbienteRecord& amb);
// The summaries with these numbers, as the preview lists them.
std::vector<TRiepilogo> Riepiloghi(const TAmbienteRecord& amb, const std::vector<int>& numeri);
// The template of the type-12 document name (NOMEDOC.REPORT; empty: the shipped one).
std::string ReportRiepilogo(const TAmbienteRecord& amb);
// Takes one receipt out of its summary.
void RecuperaScontrino(const TAmbienteRecord& amb, int ID_DOC);

}  // namespace zelvora
