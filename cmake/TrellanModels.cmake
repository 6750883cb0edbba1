# The MediaPipe networks, fetched at build time by scripts/fetch-models into the build's model
# folder, TRELLAN_MODEL_DIR (${PROJECT_BINARY_DIR}/models). The target trellan_models runs the
# script whenever a file is missing there (or the script changed); the script checks every
# file's SHA-256 and stops the build on a mismatch. The program carries them packed
# (src/assets); the folder is for tests and for TRELLAN_MODEL_DIR during development.

set(TRELLAN_MODEL_DIR ${PROJECT_BINARY_DIR}/models)
set(TRELLAN_MODEL_FILES
  pose_detection.tflite
  pose_landmark_full.tflite
  face_detection_short_range.tflite
  face_landmark.tflite
  geometry_pipeline_metadata_landmarks.binarypb
)
list(TRANSFORM TRELLAN_MODEL_FILES PREPEND ${TRELLAN_MODEL_DIR}/ OUTPUT_VARIABLE _trellan_model_paths)

add_custom_command(
  OUTPUT ${_trellan_model_paths}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-models ${TRELLAN_MODEL_DIR}
  # An idempotent rerun leaves the files alone; touching them keeps the rule from rerunning.
  COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${_trellan_model_paths}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/fetch-models
  COMMENT "Fetching and checking the MediaPipe models"
  VERBATIM)
add_custom_target(trellan_models ALL DEPENDS ${_trellan_model_paths})
