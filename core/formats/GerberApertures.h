#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

// What an aperture or a region serves on a copper layer: the Gerber X2 aperture function.
enum class AperFunction
{
    Conductor,    // tracks and other copper that carries current
    ComponentPad, // a pad of a through-hole part
    SmdPad,       // a surface pad whose copper, not the mask, sets its size
    ViaPad,
};

// The apertures of one Gerber file and the aperture function in force. Each distinct aperture is
// defined once, when first used, under the function it serves; D codes count up from 10.
class GerberApertures
{
public:
    // Layers that are no copper name no functions.
    explicit GerberApertures(bool copper) : m_copper(copper) {}

    // Puts a function in force: regions take the one in force where they are drawn.
    void setFunction(std::string &out, AperFunction function);
    // Makes the aperture of that template ("C,0.3048", "R,1.5X1X0.7") the current one.
    void select(std::string &out, AperFunction function, const std::string &shape);

private:
    bool m_copper;
    std::optional<AperFunction> m_inForce;
    std::map<std::pair<AperFunction, std::string>, int> m_codes;
    int m_selected = 0;
};
