#pragma once
// Character looks that tests dress models in.

#include <array>
#include <string>
#include <utility>

#include "quorvel/records.hpp"

namespace client::testing {

// A body in the model's own colours: skin and hair tinted white.
inline quorvel::CharLook own_colours_look(std::string body = "m") {
  quorvel::CharLook look;
  look.body = std::move(body);
  look.skin = {1, 1, 1};
  look.hair_color = {1, 1, 1};
  return look;
}

// Short hair and regular brows, in the model's own colours.
inline quorvel::CharLook plain_look() {
  quorvel::CharLook look = own_colours_look();
  look.hair = "hair_buzzed";
  look.brows = "brows_regular";
  return look;
}

// The plain look with long hair and a beard, skin and hair tinted as given.
inline quorvel::CharLook bearded_look(std::array<float, 3> skin, std::array<float, 3> hair_color) {
  quorvel::CharLook look = plain_look();
  look.hair = "hair_long";
  look.beard = "beard";
  look.skin = skin;
  look.hair_color = hair_color;
  return look;
}

}  // namespace client::testing
