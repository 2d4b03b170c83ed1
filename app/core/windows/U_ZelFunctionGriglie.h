#pragma once
// Grid layouts kept by view name, the check-box column of grids, opening and
// refreshing record datasets with a message on failure, and the standard
// dressings of the program's buttons.
#include <string>

#include "app/core/U_ZelFunctionBase.h"
#include "platform/ui/DBCtrls.h"

namespace zelvora {

class TZelBmp;
class ZelBitBtn;
class TCdsChiave;

// ---- grid layouts
// The layout file (the workstation's Griglia_Ini) is an INI file of our own
// format: section <Nome> with Colonne=<count>, and one section <Nome>.<i> per
// column in display order with FieldName, Title, Width, Visible, Summary and the
// rows' order: SortOrder (None, Ascending, Descending), SortIndex and GroupIndex.

// Stores the grid's layout under Nome, with summaries. Sections of an earlier
// save under the same name are overwritten, not erased first.
void SalvaGriglia(const zel::ui::TDBGrid& Griglia, const std::string& Nome, const std::string& fileIni);
// Restores the layout stored under Nome: columns the file names and the grid
// lacks are created, columns the file lacks are kept after the stored ones; the
// rows' sorting and grouping come back.
// Summaries come back only for a banded view (the plain table view restores
// none). A missing section leaves the grid as designed.
void ApriGriglia(zel::ui::TDBGrid& Griglia, const std::string& Nome, const std::string& fileIni,
                 bool banded = false);

// The same layout as a text of the layout file's format (for a layout kept in the
// database), and back; an empty text leaves the grid as it is.
std::string TestoGriglia(const zel::ui::TDBGrid& Griglia);
void ApplicaTestoGriglia(zel::ui::TDBGrid& Griglia, const std::string& testo);

// Columns with neither a caption nor a bound field become invisible and are not
// offered in the user's column chooser.
void NascondiColonneNulle(zel::ui::TDBGrid& Grid);

// A tick-all column: header "ck0.bmp" from resDir, Tag 0; clicking the header
// ticks or clears the column's field on every row of the grid's dataset.
void caricaCheck(zel::ui::TDBGrid& Grid, int colonna, const std::string& resDir);

// ---- record datasets
// Refreshes an open dataset, opens a closed one; on failure closes it and warns
// "Non riesco ad aprire il cds: " + nome.
void ApriCds(TCdsChiave& cds, const std::string& nome, const CAvviso& sms);
// Refreshes an open dataset (a closed one is left alone); on failure warns
// "Errore refresh tabella:" CRLF nome CRLF error and keeps the previous rows.
void Rinfresca(TCdsChiave& cds, const std::string& nome, const CAvviso& sms);

// ---- standard button dressings
void ZelBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelOKBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelAnnullaBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelSalvaBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelSalvaFileBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelModificaBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelAggiungiBot(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotEsporta(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotPrimo(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotPrecedente(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotSeguente(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotUltimo(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotRefresh(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotCassetto(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotElimina(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotStampa(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotScarto(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotVideo(ZelBitBtn& B, TZelBmp& bmp);
void ZelBotAttivo(ZelBitBtn& B, bool Attivo);

}  // namespace zelvora
