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

template <class Define>
void GerberApertures::selectKey(std::string &out, AperFunction function, const std::string &key,
                                Define define)
{
    // Only copper layers tell functions apart, so elsewhere equal shapes share an aperture.
    const auto mapKey = std::make_pair(m_copper ? function : AperFunction::Conductor, key);
    auto found = m_codes.find(mapKey);
    if (found == m_codes.end()) {
        setFunction(out, function);
        found = m_codes.emplace(mapKey, 10 + int(m_codes.size())).first;
        define(found->second);
    }
    if (m_selected == found->second)
        return;
    out += "D" + std::to_string(found->second) + "*\n";
    m_selected = found->second;
}

void GerberApertures::select(std::string &out, AperFunction function, const std::string &shape)
{
    selectKey(out, function, shape,
              [&](int code) { out += "%ADD" + std::to_string(code) + shape + "*%\n"; });
}

void GerberApertures::selectMacro(std::string &out, AperFunction function,
                                  const std::string &primitives)
{
    // A macro's primitives cannot be mistaken for a standard aperture's "C,..." template.
    selectKey(out, function, primitives, [&](int code) {
        const std::string name = "PAD" + std::to_string(code);
        out += "%AM" + name + "*\n" + primitives + "*%\n";
        out += "%ADD" + std::to_string(code) + name + "*%\n";
    });
}
