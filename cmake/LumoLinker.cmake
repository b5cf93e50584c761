# Links with lld where the toolchain has it: the test programs are many and large, and lld links
# them several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld LUMO_LINKER_LLD)
if(LUMO_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()
