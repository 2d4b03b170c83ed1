#pragma once
// One input through the SdI parser as every kind of file it takes: a certified
// mail, an XML file and a signed file. Failures are expected; crashes are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/sdi/ZelSvc.Modules.SDIViaPec.Impl.h"

inline void SdiParserFuzzOne(const std::uint8_t* data, std::size_t size) {
    using namespace ZelSvc::Modules::SDIViaPec;
    using namespace ZelSvc::Modules::SDIViaPec::Impl;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"m.eml", "f.xml", "f.xml.p7m"}) {
        auto msg = TRZelSvcSDIRecvMessage::Create("fuzz");
        TRProcessingContext ctx;
        ctx._params._sdiPecDom = "pec.fatturapa.it";
        ctx._sdiMsg = &msg;
        try {
            ElaboraFile(ctx, text, name);
        } catch (...) {
        }
    }
}
