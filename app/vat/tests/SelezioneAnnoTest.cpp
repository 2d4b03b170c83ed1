// The main window's caption for the year open.
#include <gtest/gtest.h>

#include "app/vat/U_SelezioneAnno.h"

namespace {

// Compares the main window's caption with the expected text for four fiscal years. The current
// year shows the company name whatever its dates. Otherwise the short form with the year number
// needs both 1 January and 31 December: a year from 01/01/2023 to 30/06/2023 shows its dates.
TEST(CaptionAnno, ACalendarYearShowsItsNumberAnyOtherItsDatesTheCurrentTheCompany) {
    struct Caso {
        const char *inizio, *fine;
        bool corrente;
        const char* atteso;
    };
    for (const Caso& c : {Caso{"01/01/2023", "31/12/2023", false, "Zelvora 2023"},
                          Caso{"01/07/2022", "30/06/2023", false, "Zelvora 01/07/2022 - 30/06/2023"},
                          Caso{"01/01/2023", "30/06/2023", false, "Zelvora 01/01/2023 - 30/06/2023"},
                          Caso{"01/07/2022", "30/06/2023", true, "Zelvora - Demo S.r.l."}}) {
        zelvora::TAnnoAzienda a;
        a.inizio = c.inizio;
        a.fine = c.fine;
        EXPECT_EQ(zelvora::CaptionAnno(a, c.corrente, "Demo S.r.l."), c.atteso) << c.inizio << " " << c.fine;
    }
}

}  // namespace
