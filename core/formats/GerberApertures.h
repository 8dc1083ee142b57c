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
    // The same for an aperture of its own macro ("21,1,1.5,0.8,0,0,45*1,0,0.7,0,0": the
    // primitives without the macro's name), defined with it and named after its D code.
    void selectMacro(std::string &out, AperFunction function, const std::string &primitives);

private:
    // Selects the aperture under that key, defined by `define` (given the code) when new.
    template <class Define>
    void selectKey(std::string &out, AperFunction function, const std::string &key, Define define);

    bool m_copper;
    std::optional<AperFunction> m_inForce;
    std::map<std::pair<AperFunction, std::string>, int> m_codes;
    int m_selected = 0;
};
