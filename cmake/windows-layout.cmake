# A Windows build installs into one flat folder, as its zip unpacks: the programs
# beside the DLLs they load (Windows looks for them there first), the sample
# pictures beside the demos that read them from the working folder, the README
# and its pages (docs/).
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Programs and DLLs")
set(CMAKE_INSTALL_DATADIR . CACHE PATH "Sample pictures")
set(CMAKE_INSTALL_DOCDIR . CACHE PATH "README")
set(RT_SAMPLE_PICTURE_DIR . CACHE PATH "Where the demos' sample pictures are installed")
