# The Wacom signing screens RCDATA 135 to 138 (raw pixels, drawn by generate_wacom_screens.py),
# carried by every module that links the core, like the pad images.
set(wacom_screens "")
foreach(id RANGE 135 138)
  list(APPEND wacom_screens ${id}=${CMAKE_CURRENT_LIST_DIR}/wacom_${id}.raw)
endforeach()
vtpad_embed_resources(TARGET vtpad_wacom_screens RESOURCES ${wacom_screens})
target_sources(vtpad_core INTERFACE $<TARGET_OBJECTS:vtpad_wacom_screens>)
