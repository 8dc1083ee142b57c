#include "formats/GerberApertures.h"

namespace {

const char *attributeValue(AperFunction function)
{
    switch (function) {
    case AperFunction::Conductor:
        return "Conductor";
    case AperFunction::ComponentPad:
        return "ComponentPad";
    case AperFunction::SmdPad:
        return "SMDPad,CuDef";
    case AperFunction::ViaPad:
        return "ViaPad";
    }
    return "Conductor";
}

} // namespace

void GerberApertures::setFunction(std::string &out, AperFunction function)
{
    if (!m_copper || m_inForce == function)
        return;
    out += "%TA.AperFunction,";
    out += attributeValue(function);
    out += "*%\n";
    m_inForce = function;
}

void GerberApertures::select(std::string &out, AperFunction function, const std::string &shape)
{
    // Only copper layers tell functions apart, so elsewhere equal shapes share an aperture.
    const auto key = std::make_pair(m_copper ? function : AperFunction::Conductor, shape);
    auto found = m_codes.find(key);
    if (found == m_codes.end()) {
        setFunction(out, function);
        found = m_codes.emplace(key, 10 + int(m_codes.size())).first;
        out += "%ADD" + std::to_string(found->second) + shape + "*%\n";
    }
    if (m_selected == found->second)
        return;
    out += "D" + std::to_string(found->second) + "*\n";
    m_selected = found->second;
}
