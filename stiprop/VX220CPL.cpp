// The Still Image property page of the VX-2200A.
