# Installs the factory presets where hosts look for a VST 3 plug-in's
# presets, in the vendor's and the plug-in's folder:
#   Linux, user install (the default prefix): ~/.vst3/presets/Vornap/Kelmora
#   Linux, with a prefix:                     PREFIX/share/vst3/presets/Vornap/Kelmora
#   Windows, user install:  %USERPROFILE%\Documents\VST3 Presets\Vornap\Kelmora
#   Windows, with a prefix: PREFIX\VST3 Presets\Vornap\Kelmora (C:\ProgramData for all users)
# As for the bundle, the folder is chosen at install time, so that
# `cmake --install BUILD --prefix P` moves it, and the user's folders are
# those of the user who configured the build. The files go through an
# ordinary install(FILES), so the install manifest lists them: the install
# prefix is pointed at the presets' root for that one rule and restored after.
file(GLOB kelmora_factory_presets CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/presets/*.vstpreset")

if(WIN32)
  file(TO_CMAKE_PATH "$ENV{USERPROFILE}" _profile) # forward slashes: no escapes in the code below
  set(_user_presets_root "${_profile}/Documents/VST3 Presets")
  set(_prefix_presets_root "\${CMAKE_INSTALL_PREFIX}/VST3 Presets")
else()
  set(_user_presets_root "$ENV{HOME}/.vst3/presets")
  set(_prefix_presets_root "\${CMAKE_INSTALL_PREFIX}/share/vst3/presets")
endif()

install(CODE "
  set(kelmora_saved_install_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${KELMORA_DEFAULT_INSTALL_PREFIX}\")
    set(CMAKE_INSTALL_PREFIX \"${_user_presets_root}\")
  else()
    set(CMAKE_INSTALL_PREFIX \"${_prefix_presets_root}\")
  endif()
")
install(FILES ${kelmora_factory_presets} DESTINATION Vornap/Kelmora)
install(CODE "set(CMAKE_INSTALL_PREFIX \"\${kelmora_saved_install_prefix}\")")
