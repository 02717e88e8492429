#pragma once

#include <QRect>

// The window is laid out in twips (1/1440 inch); at 96 dots per inch 15 twips make one pixel.
// Qt scales these pixels on screens of other densities.
constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}
