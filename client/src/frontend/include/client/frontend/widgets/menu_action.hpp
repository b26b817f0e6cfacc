#pragma once
// The action code that every front-end screen button carries beside `MenuButton`.

#include <cstdint>

namespace client {

enum class MenuAction : std::uint8_t {
  OpenJoinServer = 0,
  OpenInfo = 1,
  OpenSettings = 2,
  QuitGame = 3,
  ConnectAddress = 4,
  ConnectLocal = 5,
  ConnectPublic = 6,
  Back = 7,
  SubmitLogin = 8,
  SubmitNewAccount = 9,
  Play = 10,
  NewCharacter = 11,
  DeleteSelected = 12,
  SubmitCharacter = 13,
  ManageAccounts = 14,
  AdminSubmitAccount = 15,
  OpenPasswordChange = 16,
  ToggleFullscreen = 17,
  ToggleVsync = 18,
  FrameLimitDown = 19,
  FrameLimitUp = 20,
  ToggleRemember = 21,
};

}  // namespace client
