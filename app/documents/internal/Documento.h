#pragma once
// What the parts of the document model (U_Documento*.cpp) share.
#include <string>

#include "app/documents/U_Documento.h"
#include "platform/core/DateTime.h"

namespace zelvora::documento {

inline bool TipoFattura(int t) { return t == 2 || t == 3 || t == 4 || t == 5 || t == 7 || t == 10; }

inline int AnnoDi(const TDataNull& d) { return d ? zel::YearOf(*d) : 0; }

inline std::string Cifra(zel::Currency c) {
    std::string s = c.ToString();
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// A deferred invoice of a trial run, which lives in the run's transaction.
inline bool FatturaDiProva(const rDOCMAST& d) { return d.FPROVA == 1 && d.FID_TIPODOC == 10; }

}  // namespace zelvora::documento
