// The Still Image event plug-in of the VX-2200A.
