#pragma once
// One fuzz input as the source of the instruction file: it reads into versions or
// is refused with ErroreSorgenteAggDB, and what reads keeps the rules the
// compiler promises (versions ascending, steps numbered from 1, dates yyyy-mm-dd).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/admin/U_AggDBSorgente.h"

namespace zel_aggdb_fuzz {

inline int FuzzOne(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto versioni = zelvora::LeggiSorgenteAggDB(text, "fuzz.zelagg");
        int precedente = 0;
        bool prima = true;
        for (const auto& v : versioni) {
            if (!prima && v.versione <= precedente) std::abort();
            prima = false;
            precedente = v.versione;
            if (v.data.size() != 10) std::abort();
            int step = 0;
            for (const auto& i : v.istruzioni)
                if (i.step != ++step || i.param1.size() > 50 || i.param2.size() > 50) std::abort();
        }
    } catch (const zelvora::ErroreSorgenteAggDB&) {
    }
    return 0;
}

}  // namespace zel_aggdb_fuzz
